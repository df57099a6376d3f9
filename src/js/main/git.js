// ---------------------------------------------------------------------------
// Git and the live preview.
// ---------------------------------------------------------------------------

function gitOutput(text) {
  return '<pre class="git-output">' + escapeHtml(text) + '</pre>';
}

const gitChecks = navigation.newestCallOf();

async function refreshGitUI() {
  const asked = gitChecks();
  let isRepo;
  try {
    isRepo = await invoke('check_git', { hugoRootPath: rootPath() });
  } catch (err) {
    if (navigation.isCurrent(asked)) console.error('Gagal cek Git:', err);
    return;
  }
  if (!navigation.isCurrent(asked)) return;
  const display = (id, shown) => {
    const el = byId(id);
    if (el) el.style.display = shown ? 'inline-block' : 'none';
  };
  const repo = isRepo === true;
  display('git-init', !repo);
  display('git-btn', repo);
  display('push-git-btn', repo);
  display('status-git-btn', repo);
}

async function cekGitStatus() {
  if (!hasRoot()) {
    showNotif('Path root Hugo belum diatur!', 'danger');
    return;
  }
  const root = rootPath();
  await runAnnounced('<p>Memeriksa status Git...</p>', async (answer) => {
    try {
      answer(gitOutput(await invoke('git_status', { hugoRootPath: root })), 'success', 'Git Status');
    } catch (err) {
      answer('<p class="text-danger-color">Error:</p>' + gitOutput(errorText(err)), 'danger');
    }
  });
}

function handleGitPush(mode) {
  if (!hasRoot()) {
    showNotif('Path root Hugo belum diatur!', 'danger');
    return;
  }
  const article = navigation.article;
  if (mode === 'satu' && !article) {
    showNotif('Tidak ada file aktif!', 'danger');
    return;
  }
  currentGitPushMode = mode;
  DOM.gitCommitMessage().value = mode === 'satu' ? 'Update ' + article.fileName : 'Update semua konten';
  gitCommitModal.show();
}

async function prosesGitPush() {
  if (!dialogOpen('gitCommitModal')) return;
  const message = DOM.gitCommitMessage().value.trim();
  if (!message) {
    showNotif('Pesan commit wajib diisi!', 'danger');
    return;
  }
  if (currentGitPushMode == null) {
    showNotif('Mode push tidak valid.', 'danger');
    return;
  }
  // What was confirmed is pushed: the article open now, in the project of now,
  // whatever the writer chooses while the push waits and runs.
  const mode = currentGitPushMode;
  const article = navigation.article;
  if (mode === 'satu' && !article) {
    showNotif('Tidak ada file aktif!', 'danger');
    return;
  }
  const root = rootPath();
  currentGitPushMode = null;
  gitCommitModal.hide();
  await runAnnounced('<p>Memproses Git Push...</p>', async (answer) => {
    try {
      const log =
        mode === 'satu'
          ? await invoke('git_push_file_md', {
              hugoRootPath: article.root,
              section: article.section,
              fileName: article.fileName,
              message,
            })
          : await invoke('git_push_all', { hugoRootPath: root, message });
      answer(gitOutput(log), 'success', 'Git Push');
    } catch (err) {
      answer(gitOutput(errorText(err)), 'danger');
    }
  });
}

async function prosesGitInit() {
  if (!dialogOpen('gitInitModal')) return;
  const remoteUrl = DOM.gitInitRemoteUrl().value.trim();
  const message = DOM.gitInitCommitMessage().value.trim() || 'First commit';
  const branch = DOM.gitInitBranch().value.trim() || 'main';
  if (!hasRoot()) {
    showNotif('Path root Hugo belum diatur!', 'danger');
    return;
  }
  if (!remoteUrl) {
    showNotif('URL Remote Git wajib diisi!', 'danger');
    return;
  }
  const root = rootPath();
  gitInitModal.hide();
  await runAnnounced('<p>Menginisialisasi Git &amp; Push...</p>', async (answer) => {
    let log;
    try {
      log = await invoke('git_init', { hugoRootPath: root, message, branch, remoteUrl });
    } catch (err) {
      answer('<p class="text-danger-color">Gagal:</p>' + gitOutput(errorText(err)), 'danger');
      return;
    }
    answer(escapeHtml(log), 'success', 'Git Init Berhasil');
    DOM.gitInitRemoteUrl().value = '';
    DOM.gitInitBranch().value = '';
    DOM.gitInitCommitMessage().value = '';
    await refreshGitUI();
  });
}

async function liveHugo() {
  try {
    await invoke('hugo_live', { hugoRootPath: rootPath() });
  } catch (err) {
    showNotif('Gagal menjalankan Hugo live: ' + escapeHtml(errorText(err)), 'danger');
  }
}
