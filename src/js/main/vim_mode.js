// ---------------------------------------------------------------------------
// Vim mode.
// ---------------------------------------------------------------------------

function vimStatusItem() {
  const bar = easyMDE && easyMDE.gui && easyMDE.gui.statusbar;
  return bar ? bar.querySelector('.vim-status') : document.querySelector('.vim-status');
}

function showVimMode(mode) {
  const item = vimStatusItem();
  if (!item) return;
  item.textContent = '-- ' + String(mode).toUpperCase() + ' --';
  item.style.fontWeight = 'bold';
  item.style.color = mode === 'insert' ? '#00ff00' : '';
}

// While Vim mode is on the key map owns Escape: the editor library's own
// binding (leave full screen) and the document's listeners never see it.
easyMDE.codemirror.on('keydown', (cm, event) => {
  if (!isVimActive || event.key !== 'Escape') return;
  event.preventDefault();
  event.stopPropagation();
  if (window.CodeMirror && window.CodeMirror.Vim) {
    window.CodeMirror.Vim.handleKey(cm, '<Esc>');
    showVimMode('normal');
  }
});

function vimKeyMapReady() {
  const cm = window.CodeMirror;
  return Boolean(cm && cm.keyMap && cm.keyMap.vim);
}

function toggleVimMode() {
  // The key map registers itself on this global.
  if (!window.CodeMirror) window.CodeMirror = easyMDE.codemirror.constructor;
  if (!vimScriptLoaded) {
    const script = document.createElement('script');
    script.src = 'js/vim.min.js';
    script.onload = () => {
      console.log('Vim script loaded.');
      if (!vimKeyMapReady()) {
        showNotif('Gagal registrasi Vim. Cek versi file vim.min.js', 'danger');
        return;
      }
      vimScriptLoaded = true;
      activateVim();
    };
    script.onerror = () => showNotif('Gagal memuat file vim.min.js', 'danger');
    document.head.appendChild(script);
    return;
  }
  if (isVimActive) deactivateVim();
  else activateVim();
}

function onVimModeChange(event) {
  showVimMode(event && event.mode);
}

function activateVim() {
  setupCustomVimUI();
  if (!vimKeyMapReady()) {
    showNotif('Error: Komponen Vim belum siap.', 'danger');
    return;
  }
  try {
    window.CodeMirror.defineExtension('openDialog', vimOpenDialog);
    const cm = easyMDE.codemirror;
    cm.setOption('keyMap', 'vim');
    isVimActive = true;
    byId('vim-btn-text').textContent = 'Vim On';
    const button = byId('btn-toggle-vim');
    button.classList.remove('btn-outline-secondary');
    button.classList.add('btn-success');
    // One listener for the life of the page: attaching again adds nothing.
    cm.off('vim-mode-change', onVimModeChange);
    cm.on('vim-mode-change', onVimModeChange);
  } catch (err) {
    console.error(err);
    showNotif('Error mengaktifkan Vim: ' + escapeHtml(errorText(err)), 'danger');
  }
}

function deactivateVim() {
  easyMDE.codemirror.setOption('keyMap', 'default');
  isVimActive = false;
  byId('vim-btn-text').textContent = 'Vim Off';
  const button = byId('btn-toggle-vim');
  button.classList.add('btn-outline-secondary');
  button.classList.remove('btn-success');
  const item = vimStatusItem();
  if (item) item.textContent = '';
}

// The command line's looks are in the style sheet (.vim-dialog-overlay).
function setupCustomVimUI() {
  if (byId('vim-dialog')) return;
  const overlay = document.createElement('div');
  overlay.id = 'vim-dialog';
  overlay.className = 'vim-dialog-overlay';
  const label = document.createElement('span');
  label.id = 'vim-dialog-label';
  label.className = 'vim-dialog-label';
  label.textContent = 'Vim:';
  const input = document.createElement('input');
  input.type = 'text';
  input.id = 'vim-dialog-input';
  input.className = 'vim-dialog-input';
  input.autocomplete = 'off';
  overlay.append(label, input);
  document.body.appendChild(overlay);
}

function leaveEditor() {
  switchView('placeholder-view');
  resetNavigation();
}

// Installed as the editor's `openDialog`; the key map calls it for its
// command line, searches and notices. `this` is the editor.
function vimOpenDialog(template, callback, options) {
  const cm = this;
  const opts = options || {};
  const overlay = byId('vim-dialog');
  const label = byId('vim-dialog-label');
  const input = byId('vim-dialog-input');
  const promptText = typeof template === 'string' ? template : (template && template.textContent) || '';
  const isSearch = promptText.includes('Search') || promptText.startsWith('/');

  label.textContent = isSearch ? 'Search:' : 'Vim:';
  overlay.classList.add('active');
  input.value = '';
  // At once, inside the key that opened the prompt (the key map has taken it):
  // every key typed after it reaches the prompt in order, however fast.
  input.focus();

  // Whatever the key map passes, the prompt only closes.
  const close = () => {
    overlay.classList.remove('active');
    cm.focus();
  };

  if (input._vimKeyDown) input.removeEventListener('keydown', input._vimKeyDown);
  if (input._vimInput) input.removeEventListener('input', input._vimInput);

  const onKeyDown = async (event) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      const value = input.value;
      if (!isSearch) {
        if (value === 'w') {
          close();
          await simpanPerubahan();
          return;
        }
        if (value === 'q') {
          close();
          leaveEditor();
          return;
        }
        if (value === 'wq' || value === 'x') {
          close();
          // A failed save keeps the article open: its notice says why, and
          // the unsaved text stays in the editor. Nor does a save leave what
          // the writer chose while it ran.
          const asked = navigation.ticket();
          if ((await simpanPerubahan()) && navigation.isCurrent(asked)) leaveEditor();
          return;
        }
      }
      if (callback) callback(value);
      close();
      return;
    }
    if (event.key === 'Escape') {
      event.preventDefault();
      close();
      return;
    }
    if (opts.onKeyDown) opts.onKeyDown(event, input.value, close);
  };
  const onInput = (event) => {
    if (opts.onKeyUp) opts.onKeyUp(event, input.value, close);
  };
  input._vimKeyDown = onKeyDown;
  input._vimInput = onInput;
  input.addEventListener('keydown', onKeyDown);
  input.addEventListener('input', onInput);
  return close;
}
