// ---------------------------------------------------------------------------
// Dialogs and views: where the focus goes back to, the view in sight, the
// folder picker and the grave actions that run only from their own dialog.
// ---------------------------------------------------------------------------

// Every dialog gives the focus back to where it was when it opened (the
// editor, a field) as soon as it starts to close, so that the next key typed
// lands there and not on the page body.
const dialogFocus = {
  from: new WeakMap(), // dialog -> the element focused when it opened
  open: new Set(), // dialogs shown or on their way in
};

// The element focused now, outside the dialog. Focus still inside another
// dialog that is closing stands for where that one was opened from.
function focusedOutside(dialog) {
  let element = document.activeElement;
  for (let step = 0; step < 8 && element; step++) {
    const owner = element.closest('.modal');
    if (!owner || owner === dialog || dialogFocus.open.has(owner)) break;
    element = dialogFocus.from.get(owner) || null;
  }
  return element && element !== document.body && !dialog.contains(element) ? element : null;
}

function giveFocusBack(dialog) {
  const element = dialogFocus.from.get(dialog);
  if (!element || !element.isConnected) return;
  // A dialog still open keeps the focus, unless the element stands in it.
  for (const other of dialogFocus.open) if (!other.contains(element)) return;
  const editor = element.closest('.CodeMirror');
  if (editor) {
    if (editor.checkVisibility() && easyMDE) easyMDE.codemirror.focus();
    return;
  }
  if (element.checkVisibility({ visibilityProperty: true }) && !element.disabled) element.focus();
}

function watchDialogFocus() {
  for (const dialog of document.querySelectorAll('.modal')) {
    dialog.addEventListener('show.bs.modal', () => {
      dialogFocus.from.set(dialog, focusedOutside(dialog));
      dialogFocus.open.add(dialog);
    });
    dialog.addEventListener('hide.bs.modal', (event) => {
      if (event.defaultPrevented) return;
      dialogFocus.open.delete(dialog);
      // After the dialog has let go of the focus (it traps it until then).
      queueMicrotask(() => giveFocusBack(dialog));
    });
    // The style library focuses the button that opened a dialog once it has
    // gone; where the focus was comes first. (After its listener, which runs
    // in the same dispatch.)
    dialog.addEventListener('hidden.bs.modal', () => {
      queueMicrotask(() => {
        const now = document.activeElement;
        if (now === document.body || dialog.contains(now) || (now && now.getAttribute('data-bs-toggle') === 'modal')) {
          giveFocusBack(dialog);
        }
      });
    });
  }
}

// The content area scrolls as a whole: every view it shows starts at its top.
function scrollContentToTop() {
  const content = document.querySelector('.main-content');
  if (content) content.scrollTop = 0;
}

function switchView(viewId) {
  // Scrolled before the views change, while the layout still holds: after
  // them, moving the scroll would lay the new view out at once instead of in
  // its first frame.
  scrollContentToTop();
  DOM.views().forEach((view) => view.classList.remove('active'));
  const view = DOM.getView(viewId);
  if (view) view.classList.add('active');
}

async function pickFolder(options = {}) {
  const chosen = await open({
    directory: true,
    multiple: false,
    title: options.title || 'Pilih Folder',
    defaultPath: options.defaultPath || null,
  });
  return chosen ?? null;
}

function setupFolderPicker(buttonId, inputId, options) {
  const button = byId(buttonId);
  const input = byId(inputId);
  if (!button || !input) {
    console.warn('Element not found: ' + [buttonId, inputId].join(', '));
    return;
  }
  button.addEventListener('click', async () => {
    const folder = await pickFolder(options);
    if (folder) input.value = folder;
  });
}

// The grave actions (deleting an article, pushing, Git Init, a new site) run
// only from their own dialog while it is open and in sight. A click that
// reaches the button any other way (a label in an article, click() while the
// dialog is hidden) does nothing: defence behind the preview's sanitiser.
function dialogOpen(id) {
  const dialog = byId(id);
  return Boolean(dialog && dialog.classList.contains('show') && dialog.checkVisibility({ visibilityProperty: true }));
}

function setupModalTrigger(buttonId, modal) {
  const button = byId(buttonId);
  if (!button || !modal) return;
  button.addEventListener('click', () => modal.show());
}
