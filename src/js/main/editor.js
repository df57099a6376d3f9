// ---------------------------------------------------------------------------
// The article editor, created when the script loads: the Markdown editor,
// the front-matter form, and reading, saving, adding and deleting articles.
// ---------------------------------------------------------------------------

// `var`: a page-wide global that js/shortcut.js tests with typeof.
var easyMDE = new EasyMDE({
  element: byId('markdown-editor'),
  spellChecker: false,
  renderingConfig: {
    sanitizerFunction: (html) => DOMPurify.sanitize(html, PREVIEW_SANITIZER),
  },
  status: [
    'autosave',
    'lines',
    'words',
    'cursor',
    {
      className: 'vim-status',
      defaultValue: (el) => {
        el.textContent = '';
        el.style.fontWeight = 'bold';
        el.style.minWidth = '100px';
        el.style.textAlign = 'right';
      },
    },
  ],
});

function splitList(text, separator) {
  return text.split(separator).map((piece) => piece.trim()).filter((piece) => piece !== '');
}

function fillMetadataForm(fm) {
  DOM.contentTitle().value = fm.title ?? '';
  DOM.contentSlug().value = fm.slug ?? '';
  DOM.contentAuthor().value = fm.author ?? '';
  DOM.contentDraft().value = fm.draft === true ? 'true' : 'false';
  DOM.contentTags().value = Array.isArray(fm.tags) ? fm.tags.join(', ') : '';
  DOM.contentCategories().value = Array.isArray(fm.categories) ? fm.categories.join(', ') : '';
  DOM.contentReferences().value = Array.isArray(fm.referensi) ? fm.referensi.join('\n') : '';
  DOM.contentThumb().value = fm.thumb ?? '';
}

// The date and every other field come back as they were read.
function readMetadataForm(base) {
  return {
    ...base,
    title: DOM.contentTitle().value,
    slug: DOM.contentSlug().value || null,
    author: DOM.contentAuthor().value || null,
    draft: DOM.contentDraft().value === 'true',
    tags: splitList(DOM.contentTags().value, ','),
    categories: splitList(DOM.contentCategories().value, ','),
    referensi: splitList(DOM.contentReferences().value, '\n'),
    thumb: DOM.contentThumb().value,
  };
}

async function tampilkanKonten(fileName) {
  if (!navigation.section) {
    showNotif('Pilih section terlebih dahulu.', 'danger');
    return;
  }
  const read = navigation.beginRead(fileName);
  let data;
  try {
    data = await invoke('baca_konten', {
      hugoRootPath: read.root,
      section: read.section,
      fileName,
    });
  } catch (err) {
    // The writer has moved on: a read they left behind reports nothing.
    if (!navigation.isCurrent(read)) return;
    showNotif('Gagal membaca file: ' + escapeHtml(errorText(err)), 'danger');
    switchView('placeholder-view');
    return;
  }
  if (!navigation.open(read, data.frontMatter)) return;
  fillMetadataForm(data.frontMatter || {});
  easyMDE.value(data.konten ?? '');
  // Undo must not bring back the article shown before.
  setTimeout(() => easyMDE.codemirror.clearHistory(), 50);
  switchView('editor-view');
  autoFocusContent(read);
}

// With a ticket, only while it is current: the focus stays wherever the writer
// went in the meantime.
function autoFocusContent(ticket = null) {
  setTimeout(() => {
    if (ticket && !navigation.isCurrent(ticket)) return;
    if (typeof easyMDE !== 'undefined' && easyMDE && easyMDE.codemirror) {
      // The editor was hidden until the view switched: lay it out again.
      easyMDE.codemirror.refresh();
      easyMDE.codemirror.focus();
    } else {
      const area = byId('markdown-editor');
      if (area) area.focus();
    }
  }, 50);
}

// Every text in the value, made well-formed.
function wellFormed(value) {
  if (typeof value === 'string') return value.toWellFormed();
  if (Array.isArray(value)) return value.map(wellFormed);
  if (value !== null && typeof value === 'object') {
    return Object.fromEntries(Object.entries(value).map(([key, item]) => [key, wellFormed(item)]));
  }
  return value;
}

// Answers whether the article was saved. It goes to the project, section and
// file it was read from, whatever the writer chooses while the save runs, and
// its own outcome is shown.
async function simpanPerubahan() {
  const article = navigation.article;
  if (!article) {
    showNotif('Tidak ada file aktif.', 'danger');
    return false;
  }
  // Its delete has been asked: the delete's answer is what the writer sees.
  if (navigation.isDeleting(article)) return false;
  // A lone half of a UTF-16 pair (Vim's x on an emoji, a paste) has no UTF-8
  // form: it is saved as U+FFFD rather than making the whole call unreadable.
  const data = wellFormed({
    frontMatter: readMetadataForm(article.frontMatter),
    konten: easyMDE.value(),
  });
  try {
    await invoke('simpan_konten', {
      hugoRootPath: article.root,
      section: article.section,
      fileName: article.fileName,
      data,
    });
  } catch (err) {
    showNotif('Gagal menyimpan: ' + escapeHtml(errorText(err)), 'danger');
    return false;
  }
  showNotif('Konten berhasil disimpan!', 'success', 'Sukses');
  return true;
}

async function tambahKontenBaru() {
  const title = DOM.newContentTitle().value.trim();
  const section = DOM.newSectionContent().value.trim();
  if (!title) {
    showNotif('Judul wajib diisi!', 'danger');
    return;
  }
  if (!section) {
    showNotif('Section harus dipilih!', 'danger');
    return;
  }
  if (!hasRoot()) {
    showNotif('Hugo root belum diatur!', 'danger');
    return;
  }
  try {
    await invoke('tambah_konten', { hugoRootPath: rootPath(), sectionKonten: section, title });
  } catch (err) {
    showNotif('Gagal menambah konten: ' + escapeHtml(errorText(err)), 'danger');
    return;
  }
  DOM.newContentTitle().value = '';
  DOM.newSectionContent().value = '';
  addContentModal.hide();
  showNotif('Konten baru dibuat!', 'success');
  if (section !== navigation.section) {
    DOM.sectionSelect().value = section;
    navigation.chooseSection(section);
    switchView('placeholder-view');
  }
  await muatDaftarKonten();
}

function konfirmasiHapusKonten() {
  const article = navigation.article;
  if (!article) return;
  DOM.deleteFileName().textContent = 'File: ' + article.fileName + ' (section: ' + article.section + ')';
  deleteConfirmationModal.show();
}

// The answer lands where the delete was asked: the article view closes only
// while nothing was chosen since, and the list is drawn again while it is
// still the list of the deleted article's section.
async function prosesHapusKonten() {
  const article = navigation.article;
  if (!dialogOpen('deleteConfirmationModal') || !article || navigation.isDeleting(article)) return;
  const asked = navigation.ticket();
  const list = navigation.listTicket();
  navigation.beginDelete(article);
  deleteConfirmationModal.hide();
  try {
    await invoke('hapus_konten', {
      hugoRootPath: article.root,
      section: article.section,
      fileName: article.fileName,
    });
  } catch (err) {
    navigation.endDelete(article, false);
    showNotif('Gagal menghapus: ' + escapeHtml(errorText(err)), 'danger');
    return;
  }
  navigation.endDelete(article, true);
  showNotif('Konten dihapus!', 'success');
  const inSight = navigation.isCurrent(asked);
  if (inSight) navigation.closeArticle();
  const closed = navigation.ticket();
  if (navigation.isCurrent(list)) await muatDaftarKonten();
  if (inSight && navigation.isCurrent(closed)) switchView('placeholder-view');
}
