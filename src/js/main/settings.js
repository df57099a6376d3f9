// ---------------------------------------------------------------------------
// Settings view.
// ---------------------------------------------------------------------------

// Shown to the user only; the native side makes the folder name itself.
function cleanSiteName(name) {
  return name.trim().replace(/\s+/g, '-').toLowerCase();
}

// The full path stands after the first "di: " that no line break follows.
function sitePathFromAnswer(answer) {
  const match = /di: (.*)$/.exec(String(answer));
  if (!match) throw new Error('Gagal ekstrak path dari respons backend.');
  return match[1];
}

async function simpanKonfigurasiAplikasi() {
  const root = DOM.hugoRootPath().value.trim();
  if (!root) {
    showNotif('Hugo Root Path wajib diisi!', 'danger');
    return;
  }
  try {
    await invoke('simpan_konfigurasi', { config: { hugo_root_path: root } });
  } catch (err) {
    showNotif('Gagal simpan: ' + escapeHtml(errorText(err)), 'danger');
    return;
  }
  showNotif('Pengaturan disimpan!', 'success');
  const moved = leaveProject(root);
  await Promise.all([muatDaftarSection(), refreshGitUI(), muatDaftarThemes()]);
  if (navigation.isCurrent(moved)) switchView('placeholder-view');
}

// Another project root: nothing of the last one stays chosen or listed.
// Answers a ticket for what follows.
function leaveProject(root) {
  navigation.enterProject(root);
  renderFileList([]);
  return navigation.ticket();
}

async function buatHugoSiteBaru() {
  if (!dialogOpen('newSiteModal')) return;
  const name = byId('newSiteName').value.trim();
  const folder = DOM.newSitePath().value.trim();
  if (!name) {
    showNotif('Nama site wajib diisi!', 'danger');
    return;
  }
  if (!folder) {
    showNotif('Lokasi folder wajib dipilih!', 'danger');
    return;
  }
  const cleaned = cleanSiteName(name);
  if (cleaned !== name) {
    showNotif('Nama site akan disimpan sebagai: <code>' + escapeHtml(cleaned) + '</code>', 'info');
    await delay(800);
  }
  newSiteModal.hide();
  await runAnnounced('<p>Sedang membuat Hugo site baru...</p>', (answer) => createSite(name, folder, cleaned, answer));
}

async function createSite(name, folder, cleaned, answer) {
  try {
    const made = await invoke('new_hugo', { site: name, path: folder });
    const fullPath = sitePathFromAnswer(made);
    await muatKonfigurasiAplikasi();
    DOM.hugoRootPath().value = hasRoot() ? rootPath() : '';
    leaveProject(rootPath());
    switchView('placeholder-view');
    answer(
      '<p class="mb-1"><strong>Hugo site berhasil dibuat!</strong></p>' +
        '<p class="mb-1"><code>' + escapeHtml(cleaned) + '</code></p>' +
        '<p class="mb-1 small">di: <code>' + escapeHtml(fullPath) + '</code></p>' +
        '<p class="mb-0 small text-success-color">Konfigurasi otomatis tersimpan.</p>',
      'success',
      'Site Baru',
    );
    byId('newSiteName').value = '';
    DOM.newSitePath().value = '';
  } catch (err) {
    console.error('Gagal buat Hugo site:', err);
    answer(
      '<p class="text-danger-color">Gagal membuat Hugo site:</p>' +
        '<pre class="git-output">' + escapeHtml(errorText(err)) + '</pre>',
      'danger',
      'Error',
    );
  }
}

const themeLoads = navigation.newestCallOf();

async function muatDaftarThemes() {
  if (!hasRoot()) return;
  const root = rootPath();
  const asked = themeLoads();
  resetSelect(DOM.themeSelect(), 'Memuat tema...');
  try {
    const [themes, current] = await Promise.all([
      invoke('list_theme', { path: root }),
      invoke('get_theme', { path: root }),
    ]);
    if (!navigation.isCurrent(asked)) return;
    const select = DOM.themeSelect();
    resetSelect(select, 'Pilih Tema...');
    if (themes.length === 0) {
      const none = new Option('Tidak ada tema di folder /themes');
      none.disabled = true;
      select.add(none);
      select.value = '';
      return;
    }
    for (const theme of themes) select.add(new Option(theme, theme));
    if (themes.includes(current)) {
      select.value = current;
    } else if (current) {
      const missing = new Option(current + ' (Tidak ditemukan)', current);
      missing.disabled = true;
      select.add(missing);
      missing.selected = true;
    } else {
      select.value = '';
    }
  } catch (err) {
    if (!navigation.isCurrent(asked)) return;
    console.error('Gagal muat tema:', err);
    resetSelect(DOM.themeSelect(), 'Gagal memuat data');
    showNotif('Gagal sinkronisasi tema: ' + escapeHtml(errorText(err)), 'danger');
  }
}

async function terapkanTheme() {
  const theme = DOM.themeSelect().value;
  if (!hasRoot()) {
    showNotif('Root path belum diatur!', 'danger');
    return;
  }
  if (!theme) {
    showNotif('Silakan pilih tema terlebih dahulu.', 'warning');
    return;
  }
  const button = DOM.btnApplyTheme();
  const content = button.innerHTML;
  button.innerHTML = '<span class="spinner-border spinner-border-sm"></span> Menyimpan...';
  button.disabled = true;
  try {
    const answer = await invoke('set_theme', { path: rootPath(), namaTheme: theme });
    showNotif(escapeHtml(answer), 'success', 'Ganti Tema');
  } catch (err) {
    showNotif('Gagal mengganti tema: ' + escapeHtml(errorText(err)), 'danger');
  } finally {
    button.innerHTML = content;
    button.disabled = false;
  }
}
