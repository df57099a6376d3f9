// Ruvo keyboard shortcuts and the metadata toggle. Every shortcut clicks one
// of the page's buttons, so exactly the button's own handler runs (it works
// on hidden buttons too); js/main.js owns those handlers and `easyMDE`.

function clickById(id) {
  const element = document.getElementById(id);
  if (!element) {
    console.warn('Tombol dengan ID "' + id + '" tidak ditemukan.');
    return;
  }
  element.click();
}

function focusToEditor() {
  if (typeof easyMDE !== 'undefined' && easyMDE && easyMDE.codemirror) {
    easyMDE.codemirror.focus();
    return;
  }
  const area = document.getElementById('markdown-editor');
  if (!area) return;
  area.focus();
  // Setting the text again leaves the caret at its end.
  const text = area.value;
  area.value = '';
  area.value = text;
}

// Ctrl or Meta with these keys.
const shortcutActions = {
  space: () => document.body.classList.toggle('sidebar-hidden'),
  s: () => clickById('save-btn'),
  h: () => clickById('home-btn'),
  t: () => clickById('toggle-settings-btn'),
  r: () => clickById('hugo-live'),
  n: () => clickById('new-content'),
  g: () => clickById('status-git-btn'),
  k: () => clickById('git-btn'),
  m: () => clickById('push-git-btn'),
  0: () => clickById('btn-toggle-meta'),
};

function setupMetadataToggle() {
  const button = document.getElementById('btn-toggle-meta');
  if (!button) return;
  button.addEventListener('click', () => {
    const section = document.getElementById('metadata-section');
    const icon = button.querySelector('i');
    if (!section) return;
    if (section.classList.contains('d-none')) {
      section.classList.remove('d-none');
      if (icon) icon.className = 'bi bi-eye-fill me-1';
    } else {
      section.classList.add('d-none');
      if (icon) icon.className = 'bi bi-eye-slash-fill me-1';
    }
  });
}

// Neither cancels the key's default action nor stops it: the editor's own
// bindings act first, and the shell suppresses the browser's defaults.
function handleShortcut(event) {
  const key = String(event.key || '').toLowerCase();
  if (event.altKey && key === 'v') {
    clickById('btn-toggle-vim');
    return;
  }
  if (event.altKey && key === 'i') {
    focusToEditor();
    return;
  }
  if (!event.ctrlKey && !event.metaKey) return;
  const name = event.code === 'Space' ? 'space' : key;
  if (Object.prototype.hasOwnProperty.call(shortcutActions, name)) shortcutActions[name]();
}

document.addEventListener('DOMContentLoaded', () => {
  setupMetadataToggle();
  document.addEventListener('keydown', handleShortcut);
});
