// ---------------------------------------------------------------------------
// Start.
// ---------------------------------------------------------------------------

function toggleSettings() {
  DOM.hugoRootPath().value = hasRoot() ? rootPath() : '';
  const settings = DOM.getView('settings-view');
  switchView(settings && settings.classList.contains('active') ? 'placeholder-view' : 'settings-view');
  resetNavigation();
}

function chooseSection(event) {
  navigation.chooseSection(event.target.value);
  switchView('placeholder-view');
  muatDaftarKonten();
}

function goHome() {
  switchView('placeholder-view');
  resetNavigation();
}

document.addEventListener('DOMContentLoaded', () => {
  // Enter in the lone text field would submit the form and reload the page,
  // dropping everything the page holds in memory.
  byId('settings-form').addEventListener('submit', (event) => event.preventDefault());

  addContentModal = new bootstrap.Modal(byId('addContentModal'));
  notificationModal = new bootstrap.Modal(byId('notificationModal'));
  deleteConfirmationModal = new bootstrap.Modal(byId('deleteConfirmationModal'));
  gitCommitModal = new bootstrap.Modal(byId('gitCommitModal'));
  gitInitModal = new bootstrap.Modal(byId('gitInitModal'));
  newSiteModal = new bootstrap.Modal(byId('newSiteModal'));
  // The notice's own listeners first: a held notice refuses to close before
  // anything acts on its closing.
  watchNotice();
  watchDialogFocus();
  document.addEventListener('keydown', closeNoticeOnEscape);
  document.addEventListener('click', followFragmentInPreview, true);

  setupFolderPicker('btn-path-new-site', 'newSitePath', { title: 'Pilih Folder Project Baru' });

  const browse = byId('btn-browse-hugo');
  if (browse) {
    browse.addEventListener('click', async () => {
      const folder = await pickFolder({ title: 'Pilih Folder Hugo' });
      if (!folder) return;
      DOM.hugoRootPath().value = folder;
      await simpanKonfigurasiAplikasi();
    });
  }

  const vimButton = byId('btn-toggle-vim');
  if (vimButton) vimButton.addEventListener('click', toggleVimMode);

  setupModalTrigger('git-init', gitInitModal);
  setupModalTrigger('new-site-btn', newSiteModal);

  byId('save-btn').addEventListener('click', simpanPerubahan);
  byId('delete-btn').addEventListener('click', konfirmasiHapusKonten);
  byId('confirm-delete-btn').addEventListener('click', prosesHapusKonten);
  byId('save-new-content-btn').addEventListener('click', tambahKontenBaru);
  byId('search-input').addEventListener('input', filterKonten);
  fileList = createFileList(DOM.fileList(), tampilkanKonten);
  byId('hugo-live').addEventListener('click', liveHugo);
  byId('create-new-site').addEventListener('click', buatHugoSiteBaru);
  byId('home-btn').addEventListener('click', goHome);
  const applyTheme = byId('btn-apply-theme');
  if (applyTheme) applyTheme.addEventListener('click', terapkanTheme);
  byId('git-btn').addEventListener('click', () => handleGitPush('satu'));
  byId('push-git-btn').addEventListener('click', () => handleGitPush('semua'));
  byId('confirm-git-push-btn').addEventListener('click', prosesGitPush);
  byId('status-git-btn').addEventListener('click', cekGitStatus);
  byId('confirm-git-init-btn').addEventListener('click', prosesGitInit);
  byId('section-select').addEventListener('change', chooseSection);
  byId('toggle-settings-btn').addEventListener('click', toggleSettings);

  muatKonfigurasiAplikasi();
});
