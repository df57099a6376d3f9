// ---------------------------------------------------------------------------
// The lists: the settings read at the start, the sections, and the chosen
// section's articles in the file list.
// ---------------------------------------------------------------------------

// The page's list, made once the document has been parsed.
let fileList = null;

function renderFileList(names) {
  fileList.draw(names);
}

function filterKonten() {
  fileList.filter(DOM.searchInput().value);
}

// Sections: plain UTF-16 code unit order (capitals first, no locale).
function sortSections(names) {
  return [...names].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
}

// Articles: locale order ignoring case and accents, in the default locale.
// One collator serves every sort: building the locale's collation state is
// what costs, far more than comparing with it.
const fileNameCollator = new Intl.Collator(undefined, { sensitivity: 'base' });

// The sort is stable, so names that compare equal keep the order of the answer.
function sortFiles(names) {
  return [...names].sort(fileNameCollator.compare);
}

function resetNavigation() {
  navigation.reset();
  DOM.sectionSelect().value = '';
  fileList.clear();
}

function resetSelect(select, text) {
  select.replaceChildren(new Option(text, ''));
}

const settingsLoads = navigation.newestCallOf();

async function muatKonfigurasiAplikasi() {
  const asked = settingsLoads();
  let loaded;
  try {
    loaded = await invoke('muat_konfigurasi', {});
  } catch (err) {
    if (!navigation.isCurrent(asked)) return;
    console.error('Gagal muat config:', err);
    showNotif('Error kritis: ' + escapeHtml(errorText(err)), 'danger');
    switchView('settings-view');
    return;
  }
  if (!navigation.isCurrent(asked)) return;
  navigation.enterProject(loaded.hugo_root_path);
  DOM.hugoRootPath().value = hasRoot() ? rootPath() : '';
  if (!hasRoot()) {
    switchView('settings-view');
    return;
  }
  const moved = navigation.ticket();
  await Promise.all([muatDaftarSection(), refreshGitUI(), muatDaftarThemes()]);
  // The writer may have opened an article meanwhile: it stays in sight.
  if (navigation.isCurrent(moved)) switchView('placeholder-view');
}

const sectionLoads = navigation.newestCallOf();

async function muatDaftarSection() {
  if (!hasRoot()) {
    showNotif('Hugo Root Path belum diatur.', 'danger');
    return;
  }
  const asked = sectionLoads();
  const selects = [DOM.sectionSelect(), DOM.newSectionContent()];
  selects.forEach((select) => resetSelect(select, 'Pilih Section...'));
  try {
    const names = sortSections(await invoke('list_section', { path: rootPath() }));
    if (!navigation.isCurrent(asked)) return;
    if (names.length === 0) {
      selects.forEach((select) => resetSelect(select, 'Tidak ada section'));
      return;
    }
    for (const select of selects) {
      for (const name of names) select.add(new Option(name, name));
    }
  } catch (err) {
    if (navigation.isCurrent(asked)) showNotif('Gagal memuat section: ' + escapeHtml(errorText(err)), 'danger');
  }
}

async function muatDaftarKonten() {
  if (!navigation.section) {
    allFiles = [];
    // Nor does a search find the names of the section before.
    fileList.draw(allFiles);
    fileList.note('p-2 text-muted-color', 'Pilih section di atas.');
    return;
  }
  const asked = navigation.listTicket();
  fileList.note('', 'Memuat...');
  try {
    const names = await invoke('list_konten', { hugoRootPath: asked.root, section: asked.section });
    // The list of a section no longer chosen draws nothing.
    if (!navigation.isCurrent(asked)) return;
    allFiles = sortFiles(names);
    renderFileList(allFiles);
  } catch (err) {
    if (!navigation.isCurrent(asked)) return;
    fileList.note('p-2 text-danger-color', 'Error: ' + errorText(err));
  }
}
