// Ruvo page behaviour: state, lists, the article editor, the settings view,
// Git and preview actions and Vim mode. A plain script: every top-level name
// is shared with js/shortcut.js.
//
// Everything that comes from outside the page (command answers, error texts,
// file, section, site and theme names, paths) is put in as text: escaped with
// escapeHtml where markup is built, or through textContent / Option.

// ---------------------------------------------------------------------------
// Page-wide state (memory only; nothing goes to web storage).
// ---------------------------------------------------------------------------

let appConfig = { hugo_root_path: null };
let allFiles = [];
let currentGitPushMode = null;
let vimScriptLoaded = false;
let isVimActive = false;

// Bootstrap modal objects, created once the document has been parsed.
let addContentModal = null;
let notificationModal = null;
let deleteConfirmationModal = null;
let gitCommitModal = null;
let gitInitModal = null;
let newSiteModal = null;

function byId(id) {
  return document.getElementById(id);
}

// Looked up on every call: nothing is cached, so elements added later are found.
const DOM = {
  views: () => document.querySelectorAll('.view'),
  getView: (id) => byId(id),
  hugoRootPath: () => byId('hugoRootPath'),
  themeSelect: () => byId('themeSelect'),
  btnApplyTheme: () => byId('btn-apply-theme'),
  sectionSelect: () => byId('section-select'),
  newSectionContent: () => byId('newSectionContent'),
  searchInput: () => byId('search-input'),
  fileList: () => byId('file-list'),
  contentTitle: () => byId('contentTitle'),
  contentSlug: () => byId('contentSlug'),
  contentAuthor: () => byId('contentAuthor'),
  contentDraft: () => byId('contentDraft'),
  contentCategories: () => byId('contentCategories'),
  contentThumb: () => byId('contentThumb'),
  notificationModalTitle: () => byId('notificationModalTitle'),
  notificationModalBody: () => byId('notificationModalBody'),
  deleteFileName: () => byId('deleteFileName'),
  gitCommitMessage: () => byId('gitCommitMessage'),
  gitInitRemoteUrl: () => byId('gitInitRemoteUrl'),
  gitInitCommitMessage: () => byId('gitInitCommitMessage'),
  gitInitBranch: () => byId('gitInitBranch'),
  newContentTitle: () => byId('newContentTitle'),
  newSitePath: () => byId('newSitePath'),
  contentTags: () => byId('contentTags'),
  contentReferences: () => byId('contentReferences'),
};

// ---------------------------------------------------------------------------
// Bridge, taken from the shell's object when the script loads. Bound to their
// own members, since the shell's functions may rely on their receiver.
// ---------------------------------------------------------------------------

const invoke = __NATIVE__.core.invoke.bind(__NATIVE__.core);
const open = __NATIVE__.dialog.open.bind(__NATIVE__.dialog);

function hasRoot() {
  return typeof appConfig.hugo_root_path === 'string' && appConfig.hugo_root_path !== '';
}

function rootPath() {
  return appConfig.hugo_root_path;
}

// A rejected call carries the command's message text; errors raised by the
// page itself carry theirs in `message`.
function errorText(err) {
  if (typeof err === 'string') return err;
  if (err && typeof err.message === 'string') return err.message;
  return String(err);
}

// ---------------------------------------------------------------------------
// Navigation: where the page stands. The chosen section and the open article
// have one owner, changed only through its functions; every change starts a
// new generation. Command answers come back after an unbounded wait, while the
// writer goes on choosing: each one is checked against what it was asked for
// and dropped when that is no longer current, so a late read never opens an
// article under another section and a save writes where its article was read.
// ---------------------------------------------------------------------------

const navigation = (() => {
  const state = {
    section: null, // the section chosen in the sidebar; '' for its empty option
    sectionChoice: 0, // the generation that chose it
    // The open article: the project, section and file it was read from and
    // its front matter as read. Null when none is open; a section choice
    // closes it, so an open article always has the section it was read from.
    article: null,
    generation: 0,
  };
  const advance = () => ++state.generation;
  const chooseSection = (section) => {
    advance();
    state.section = section;
    state.sectionChoice = state.generation;
    state.article = null;
  };
  return {
    get section() {
      return state.section;
    },
    get article() {
      return state.article;
    },
    chooseSection,
    // Home, the settings toggle, Vim's q: no section and no article.
    reset: () => chooseSection(null),
    closeArticle() {
      advance();
      state.article = null;
    },
    // What an answer was asked under; it is current until the next change.
    ticket: () => ({ generation: state.generation }),
    isCurrent: (ticket) => ticket.generation === state.generation,
    // Asking for an article is itself a choice: it supersedes earlier reads.
    beginRead(fileName) {
      advance();
      return { generation: state.generation, root: rootPath(), section: state.section, fileName };
    },
    // Opens the article a read answered, while that read is current.
    open(read, frontMatter) {
      if (read.generation !== state.generation) return false;
      state.article = { root: read.root, section: read.section, fileName: read.fileName, frontMatter };
      return true;
    },
    // A section's list is current for as long as that choice of section is.
    listTicket: () => ({ choice: state.sectionChoice, root: rootPath(), section: state.section }),
    isListCurrent: (ticket) => ticket.choice === state.sectionChoice && ticket.root === rootPath(),
  };
})();

// The state's names for reading, as the developer tools and other scripts know
// them; only the owner above changes what they answer.
Object.defineProperties(globalThis, {
  currentSection: { get: () => navigation.section },
  currentOpenFile: { get: () => (navigation.article ? navigation.article.fileName : null) },
  currentFrontMatter: { get: () => (navigation.article ? navigation.article.frontMatter : null) },
});

// A loader's answer draws only when it is the newest call of that loader and
// the project root is still the one it asked about: an earlier call answered
// late must not draw over a later one or over another project.
function newestCallOf() {
  let latest = 0;
  return () => {
    const mine = ++latest;
    const root = rootPath();
    return () => mine === latest && root === rootPath();
  };
}

// ---------------------------------------------------------------------------
// Helpers.
// ---------------------------------------------------------------------------

const HTML_ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => HTML_ESCAPES[c]);
}

function delay(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// The notification dialog and where it stands: closed, opening, open or
// closing. A notice that says a command holds the window is held: no click,
// key or button closes it until the command's answer replaces it, and input
// given while it was held never dismisses that answer either (the writer
// clicking at a frozen window must not lose the failure that follows). A
// notice asked for while the dialog closes shows once it has closed: shown
// into the closing dialog, it would vanish with it.
const notice = {
  phase: 'closed',
  held: false,
  heldSince: -1, // when the held notice came up, on the input events' clock
  answeredAt: -1, // when the answer replaced it
  waiting: null, // the notice asked for while the dialog closes
};

function noticeElement() {
  return byId('notificationModal');
}

function noticeButton() {
  return document.querySelector('#notificationModal .modal-footer button');
}

function fillNotice(text, type, title) {
  DOM.notificationModalTitle().textContent = title || (type === 'danger' ? 'Error' : 'Sukses');
  const body = DOM.notificationModalBody();
  if (text.trimStart().startsWith('<')) {
    body.innerHTML = text;
  } else {
    const cls = type === 'danger' ? 'text-danger-color' : 'text-success-color';
    body.innerHTML = `<p class="${cls}">${text}</p>`;
  }
}

function presentNotice(text, type, title, held) {
  if (notice.phase === 'closing') {
    notice.waiting = { text, type, title, held };
    return;
  }
  fillNotice(text, type, title);
  if (held) {
    notice.held = true;
    notice.heldSince = performance.now();
    notice.answeredAt = -1;
    const button = noticeButton();
    if (button) button.disabled = true;
  } else if (notice.held) {
    releaseNotice();
  }
  if (notificationModal && notice.phase === 'closed') notificationModal.show();
}

function releaseNotice() {
  notice.held = false;
  notice.answeredAt = performance.now();
  const button = noticeButton();
  if (!button) return;
  button.disabled = false;
  // An open notice that changes to its answer offers its button to Enter.
  if (notice.phase === 'open') button.focus();
}

// `message` is page markup: callers escape every outside text they put in.
function showNotif(message, type = 'success', title = '') {
  presentNotice(String(message), type, title, false);
}

// Input given while the notice was held: its time stamp (the time the writer
// gave it, not the time it arrived) lies between the held notice and its answer.
function givenWhileHeld(event) {
  return notice.answeredAt >= 0 && event.timeStamp >= notice.heldSince && event.timeStamp < notice.answeredAt;
}

function dropInputGivenWhileHeld(event) {
  if (notice.phase === 'closed' || !givenWhileHeld(event)) return;
  const element = noticeElement();
  if (!element.contains(event.target) && event.key !== 'Escape' && event.key !== 'Enter') return;
  event.preventDefault();
  event.stopImmediatePropagation();
}

function watchNotice() {
  const element = noticeElement();
  element.addEventListener('show.bs.modal', () => {
    notice.phase = 'opening';
  });
  element.addEventListener('shown.bs.modal', () => {
    notice.phase = 'open';
    const button = noticeButton();
    if (!notice.held && button) button.focus();
  });
  element.addEventListener('hide.bs.modal', (event) => {
    if (notice.held) {
      event.preventDefault();
      return;
    }
    notice.phase = 'closing';
  });
  element.addEventListener('hidden.bs.modal', () => {
    notice.phase = 'closed';
    notice.heldSince = -1;
    notice.answeredAt = -1;
    const next = notice.waiting;
    notice.waiting = null;
    if (next) presentNotice(next.text, next.type, next.title, next.held);
  });
  for (const type of ['pointerdown', 'pointerup', 'mousedown', 'mouseup', 'click', 'keydown', 'keypress', 'keyup']) {
    window.addEventListener(type, dropInputGivenWhileHeld, true);
  }
}

// The notice's own Escape handling only sees keys while the focus is inside
// it; a dialog that closes underneath a notice (the new-site dialog does) can
// leave the focus on the page body, so Escape is caught for it here too.
function closeNoticeOnEscape(event) {
  if (event.key !== 'Escape' || !notificationModal) return;
  const element = noticeElement();
  if (element && element.classList.contains('show') && !element.contains(document.activeElement)) {
    notificationModal.hide();
  }
}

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

// ---------------------------------------------------------------------------
// The file list. Its state lives inside createFileList; the page reaches it
// only through the object that answers (draw, filter, note, clear) and learns
// the chosen entry through the function it hands in.
// ---------------------------------------------------------------------------

// Every entry of the names drawn stays in the document, in order, with its
// name, its `data-filename`, the `active` mark and the one delegated click;
// but only the rows near the part in view are drawn. The others carry
// `data-offscreen`, which the style sheet hides, and keep their place with
// their height: every entry is one row of the same height.
//
// WebKit styles the later siblings of an element again when one is inserted
// or removed (a library rule, `legend + *`, matches every element). So the
// entries stand in blocks of a few hundred, each holding the entries of one
// fixed stretch of the names: a search changes only the blocks whose stretch
// it changes, a block left with no entry leaves the list (keeping its entries
// for a later search), and a block with no row near the view is hidden as a
// whole, so WebKit does not style its entries at all.
//
// A drawing makes the blocks up to the part in view exact at once, and with
// them every block that only enters or leaves the list; the blocks whose
// entries change beyond the view follow in slices after the frame, so that a
// keystroke never holds the window. A newer drawing supersedes an unfinished
// one. While one is unfinished the list is marked busy.
//
// Nothing here reads the layout, which would have WebKit lay the list out at
// once: the heights of a row and of the list's box come from resize
// observers, the scroll position from the box's own scroll events.
function createFileList(list, choose) {
  // Names per block: few enough that a change inside one restyles little,
  // many enough that a long section has only some tens of blocks.
  const BLOCK_ROWS = 200;
  // Rows drawn beyond each edge of the view and around the focused entry:
  // room for a keystroke's worth of scrolling, and for Tab and Shift+Tab.
  const MARGIN_ROWS = 12;
  // Rows drawn before a row has been measured.
  const FIRST_ROWS = 40;
  // Time each later slice of a drawing may spend changing the list.
  const SLICE_MS = 6;
  const OFFSCREEN = 'data-offscreen';
  const box = list.parentElement;

  const template = document.createElement('li');
  template.className = 'tree-file py-1';
  template.setAttribute(OFFSCREEN, '');
  const templateLink = document.createElement('a');
  templateLink.href = '#';
  const icon = document.createElement('i');
  icon.className = 'bi bi-markdown';
  // The name stands in an element of its own: only a block can show the
  // ellipsis of a name longer than the sidebar.
  templateLink.append(icon, document.createElement('span'));
  template.appendChild(templateLink);

  let names = []; // the names the entries and blocks are built for
  let lower = null; // those names lower-cased, made for the first search
  let entries = []; // place -> its item, made when first drawn
  let spare = []; // items of names built for before, to be used again
  let blocks = [];
  let shown = null; // the places of the last drawing
  let walk = null; // the unfinished drawing
  let drawn = new Set(); // the items drawn, in the order of the list
  let focused = null; // the item holding the focus
  let activeLink = null;
  let rowHeight = 0;
  let viewTop = 0;
  let viewHeight = 0;
  let measured = null; // the item whose height gives the row's

  const rowObserver = new ResizeObserver((changes) => {
    const change = changes[changes.length - 1];
    const size = change.borderBoxSize?.[0]?.blockSize ?? change.target.getBoundingClientRect().height;
    if (size > 0 && size !== rowHeight) {
      rowHeight = size;
      drawNearView();
    }
  });

  function sameItems(a, b) {
    if (!a || a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
    return true;
  }

  function setBusy(busy) {
    if (busy) list.setAttribute('aria-busy', 'true');
    else list.removeAttribute('aria-busy');
  }

  function clearActive() {
    if (activeLink) activeLink.classList.remove('active');
    activeLink = null;
  }

  // The entries and blocks are built for `given`: every drawing shows a part
  // of them, in their order.
  function buildFor(given) {
    // The items of the names before are used again: dropping tens of
    // thousands of elements would have the collector free them in one go,
    // holding the window for longer than a frame.
    clearActive();
    for (const item of drawn) item.setAttribute(OFFSCREEN, '');
    for (const item of entries) if (item !== undefined) spare.push(item);
    names = given.slice();
    lower = null;
    entries = new Array(names.length);
    blocks = [];
    for (let first = 0; first < names.length; first += BLOCK_ROWS) {
      const element = document.createElement('li');
      element.className = 'file-block';
      element.setAttribute('role', 'none');
      element.setAttribute(OFFSCREEN, '');
      const rows = document.createElement('ul');
      rows.setAttribute('role', 'none');
      element.appendChild(rows);
      blocks.push({ element, rows, places: [], drawn: false, height: '', top: '' });
    }
    shown = null;
    walk = null;
    drawn = new Set();
    focused = null;
    if (measured) rowObserver.unobserve(measured);
    measured = null;
    list.replaceChildren();
    setBusy(false);
  }

  function entry(place) {
    let item = entries[place];
    if (item === undefined) {
      item = spare.pop() ?? template.cloneNode(true);
      const link = item.firstChild;
      link.setAttribute('data-filename', names[place]);
      link.lastChild.textContent = ' ' + names[place];
      entries[place] = item;
    }
    return item;
  }

  function attached(block) {
    return block.element.parentNode === list;
  }

  // Makes the block hold exactly `wanted` (places of its stretch, ascending):
  // entries in place stay, unwanted ones go, missing ones are inserted.
  function fillBlock(block, wanted) {
    const have = block.places;
    if (sameItems(have, wanted)) return;
    const rows = block.rows;
    let child = rows.firstChild;
    let h = 0;
    for (const place of wanted) {
      while (h < have.length && have[h] < place) {
        const next = child.nextSibling;
        child.remove();
        child = next;
        h++;
      }
      if (h < have.length && have[h] === place) {
        child = child.nextSibling;
        h++;
      } else {
        rows.insertBefore(entry(place), child);
      }
    }
    while (child !== null) {
      const next = child.nextSibling;
      child.remove();
      child = next;
    }
    block.places = wanted;
  }

  // Puts the block in the list, before the first later block there.
  function attach(number) {
    const block = blocks[number];
    if (attached(block)) return;
    for (let later = number + 1; later < blocks.length; later++) {
      if (attached(blocks[later])) {
        list.insertBefore(block.element, blocks[later].element);
        return;
      }
    }
    list.appendChild(block.element);
  }

  // Brings the walk's next block to its places.
  function placeNext(w) {
    const number = w.next++;
    const wanted = w.groups[number];
    w.rows += wanted.length;
    if (wanted.length === 0) {
      blocks[number].element.remove();
      return;
    }
    fillBlock(blocks[number], wanted);
    attach(number);
  }

  function walked(w) {
    return w.next === w.groups.length;
  }

  // Whether the walk's next block keeps the entries it holds: placing it then
  // only puts it in the list or takes it out.
  function keepsItsEntries(w) {
    const wanted = w.groups[w.next];
    return wanted.length === 0 || sameItems(blocks[w.next].places, wanted);
  }

  // The rows (first and last) near the view.
  function rowsNearView() {
    if (rowHeight === 0) return [0, FIRST_ROWS - 1];
    const height = viewHeight > 0 ? viewHeight : FIRST_ROWS * rowHeight;
    const first = Math.floor(viewTop / rowHeight) - MARGIN_ROWS;
    const last = Math.ceil((viewTop + height) / rowHeight) + MARGIN_ROWS;
    return [Math.max(0, first), last];
  }

  // The row of the focused entry among the blocks in the list, or -1.
  function focusedRow(inList) {
    if (focused === null) return -1;
    let top = 0;
    for (const block of inList) {
      if (focused.parentNode === block.rows) {
        const at = block.places.findIndex((place) => entries[place] === focused);
        return at < 0 ? -1 : top + at;
      }
      top += block.places.length;
    }
    return -1;
  }

  function showBlock(block, on, firstRow) {
    if (on !== block.drawn) {
      block.drawn = on;
      block.element.toggleAttribute(OFFSCREEN, !on);
    }
    const height = rowHeight > 0 ? block.places.length * rowHeight + 'px' : '';
    if (height !== block.height) {
      block.height = height;
      block.element.style.height = height;
    }
    // The undrawn rows above the first drawn one.
    const top = on && firstRow > 0 ? firstRow * rowHeight + 'px' : '';
    if (top !== block.top) {
      block.top = top;
      block.rows.style.paddingTop = top;
    }
  }

  // Draws the rows near the view and around the focused entry; every other
  // row keeps only its height. Runs after each change of the list, on
  // scrolling, when the list's box or a row changes size and when the focus
  // moves in the list.
  function drawNearView() {
    const near = rowsNearView();
    // The blocks up to the rows near the view are exact now, and so is every
    // block that only enters or leaves the list.
    if (walk !== null) {
      while (!walked(walk) && (walk.rows <= near[1] || keepsItsEntries(walk))) placeNext(walk);
      if (walked(walk)) {
        walk = null;
        setBusy(false);
      }
    }
    const inList = blocks.filter(attached);
    const ranges = [near];
    const row = focusedRow(inList);
    if (row >= 0) ranges.push([row - MARGIN_ROWS, row + MARGIN_ROWS]);
    const next = new Set();
    let top = 0;
    for (const block of inList) {
      const count = block.places.length;
      // The block draws the stretch that holds every row of it in a range.
      let from = count;
      let to = -1;
      for (const [first, last] of ranges) {
        const a = Math.max(first, top) - top;
        const b = Math.min(last, top + count - 1) - top;
        if (a <= b) {
          from = Math.min(from, a);
          to = Math.max(to, b);
        }
      }
      for (let k = from; k <= to; k++) next.add(entries[block.places[k]]);
      showBlock(block, from <= to, from);
      top += count;
    }
    for (const item of drawn) if (!next.has(item)) item.setAttribute(OFFSCREEN, '');
    for (const item of next) if (!drawn.has(item)) item.removeAttribute(OFFSCREEN);
    drawn = next;
    if (measured === null || !drawn.has(measured)) {
      if (measured) rowObserver.unobserve(measured);
      measured = drawn.values().next().value ?? null;
      if (measured) rowObserver.observe(measured);
    }
  }

  // Runs the function in a task of its own, after the frame being drawn.
  function afterThisTask(run) {
    const channel = new MessageChannel();
    channel.port1.onmessage = run;
    channel.port2.postMessage(null);
  }

  // A drawing that another has superseded, or that a note ended, stops.
  function continueDrawing(w) {
    if (walk !== w) return;
    const start = performance.now();
    while (!walked(w) && performance.now() - start <= SLICE_MS) placeNext(w);
    drawNearView();
    if (walk !== w) return;
    if (walked(w)) {
      walk = null;
      setBusy(false);
      return;
    }
    afterThisTask(() => continueDrawing(w));
  }

  function drawPlaces(places) {
    clearActive();
    // The same entries, already drawn: nothing to do.
    if (walk === null && places.length > 0 && sameItems(shown, places)) return;
    walk = null;
    if (places.length === 0) {
      note('p-2 text-muted-color', 'Tidak ada file konten.');
      return;
    }
    shown = places;
    // A note goes; the blocks stay where they are until the walk reaches them.
    if (list.firstChild !== null && !list.firstChild.classList.contains('file-block')) list.replaceChildren();
    // Other entries are listed now: they are shown from their beginning.
    if (viewTop !== 0) {
      box.scrollTop = 0;
      viewTop = 0;
    }
    // Each block's places, as a part of the drawing's own.
    const groups = [];
    let from = 0;
    for (let number = 0; number < blocks.length; number++) {
      const end = (number + 1) * BLOCK_ROWS;
      let to = from;
      while (to < places.length && places[to] < end) to++;
      groups.push(places.subarray(from, to));
      from = to;
    }
    const w = { groups, next: 0, rows: 0 };
    walk = w;
    drawNearView();
    if (walk !== w) return;
    setBusy(true);
    // The rest after the keystroke's frame, which then holds the rows in view.
    requestAnimationFrame(() => afterThisTask(() => continueDrawing(w)));
  }

  // Draws exactly these names, in their order.
  function draw(given) {
    if (!sameItems(given, names)) buildFor(given);
    drawPlaces(Int32Array.from(names, (_, place) => place));
  }

  // Draws the names whose lower-cased form holds the lower-cased text, in
  // their order; the text is used as it is, blanks included.
  function filter(given, text) {
    if (!sameItems(given, names)) buildFor(given);
    if (lower === null) lower = names.map((name) => name.toLowerCase());
    const query = String(text).toLowerCase();
    const places = new Int32Array(lower.length);
    let count = 0;
    for (let place = 0; place < lower.length; place++) if (lower[place].indexOf(query) >= 0) places[count++] = place;
    drawPlaces(places.subarray(0, count));
  }

  // Ends any drawing; the list then holds only this note (nothing when no
  // text is given).
  function note(classes, text) {
    walk = null;
    shown = null;
    setBusy(false);
    if (text === undefined) {
      list.replaceChildren();
      return;
    }
    const item = document.createElement('li');
    if (classes) item.className = classes;
    item.textContent = text;
    list.replaceChildren(item);
  }

  list.addEventListener('click', (event) => {
    const link = event.target.closest('a[data-filename]');
    if (!link || !list.contains(link)) return;
    event.preventDefault();
    clearActive();
    link.classList.add('active');
    activeLink = link;
    choose(link.dataset.filename);
  });
  list.addEventListener('focusin', (event) => {
    focused = event.target.closest('.tree-file');
    drawNearView();
  });
  list.addEventListener('focusout', (event) => {
    if (!list.contains(event.relatedTarget)) focused = null;
  });
  box.addEventListener(
    'scroll',
    () => {
      viewTop = box.scrollTop;
      drawNearView();
    },
    { passive: true },
  );
  // The box changes height with the window and with the buttons below it.
  new ResizeObserver((changes) => {
    viewHeight = changes[changes.length - 1].contentRect.height;
    drawNearView();
  }).observe(box);

  return Object.freeze({ draw, filter, note, clear: () => note() });
}

// The page's list, made once the document has been parsed.
let fileList = null;

function renderFileList(names) {
  fileList.draw(names);
}

function filterKonten() {
  fileList.filter(allFiles, DOM.searchInput().value);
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

// Slow commands: a held info notice first, 800 ms, then the call, whose
// answer replaces the notice. A command that ends without one lets the notice
// go all the same: it is never left standing unclosable.
async function runAnnounced(markup, command) {
  presentNotice(markup, 'info', '', true);
  try {
    await delay(800);
    await command();
  } finally {
    if (notice.held) releaseNotice();
  }
}

// ---------------------------------------------------------------------------
// The editor, created when the script loads.
// ---------------------------------------------------------------------------

// Articles come from other people (theme examples, a collaborator's push), and
// raw HTML in a body would otherwise run in this page, next to the command
// bridge: the preview shows only what the sanitiser keeps. Forms and style
// sheets could still dress up a fake dialog, so they go as well.
//
// Markup without any script can still reach the page's own controls through
// attributes that name another element or act on one: a label `for` the
// delete button presses it, Bootstrap's data attributes open the page's
// dialogs, an access key or autofocus moves the focus. The preview keeps none
// of them; its ids and names stay prefixed so that nothing can point at them.
// DOMPurify keeps no attribute outside its own allow list, which has no
// accesskey, autofocus, form or itemref: those never reach the preview. The
// list below drops those it does allow, and the proposals it may come to.
const PREVIEW_SANITIZER = {
  FORBID_TAGS: ['form', 'input', 'button', 'textarea', 'select', 'style', 'base'],
  FORBID_ATTR: [
    'for',
    'list',
    'popover',
    'popovertarget',
    'popovertargetaction',
    'commandfor',
    'command',
    'invoketarget',
    'invokeaction',
    'interestfor',
    'interesttarget',
    'anchor',
    'usemap',
    'headers',
    'aria-activedescendant',
    'aria-controls',
    'aria-describedby',
    'aria-details',
    'aria-errormessage',
    'aria-flowto',
    'aria-labelledby',
    'aria-owns',
    // SVG animation started by another element's events ("x.click").
    'begin',
    'end',
  ],
  ALLOW_DATA_ATTR: false,
  SANITIZE_NAMED_PROPS: true,
};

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

// A link of an article to a fragment stays in the preview. Followed by the
// browser it would scroll the page to the page's own element of that id and
// focus it (the delete button, Home), where the next Space or Enter presses
// it; a text fragment would search the whole page. Instead it brings the
// article's own element of that name, whose id the sanitiser prefixed, into
// view inside the pane, and does nothing when the article has none.
const PREVIEW_PANES = '.editor-preview-full, .editor-preview-side';
const ARTICLE_ID_PREFIX = 'user-content-';

function sameDocumentFragment(link) {
  const raw = link.getAttribute('href') ?? link.getAttributeNS('http://www.w3.org/1999/xlink', 'href');
  if (raw === null) return null;
  let url;
  try {
    url = new URL(raw, document.baseURI);
  } catch {
    return null;
  }
  const here = new URL(location.href);
  const same = url.origin === here.origin && url.pathname === here.pathname && url.search === here.search;
  return same && url.hash !== '' ? url.hash : null;
}

// The element name a fragment gives, without a text directive; null for none.
function fragmentName(hash) {
  let name = hash.slice(1);
  const directive = name.indexOf(':~:');
  if (directive >= 0) name = name.slice(0, directive);
  try {
    name = decodeURIComponent(name);
  } catch {
    // kept as written
  }
  return name === '' ? null : name;
}

function articleElement(pane, name) {
  const id = name.startsWith(ARTICLE_ID_PREFIX) ? name : ARTICLE_ID_PREFIX + name;
  const quoted = CSS.escape(id);
  return pane.querySelector('#' + quoted) || pane.querySelector('a[name="' + quoted + '"]');
}

function followFragmentInPreview(event) {
  const link = event.target instanceof Element ? event.target.closest('a') : null;
  const pane = link && link.closest(PREVIEW_PANES);
  if (!pane) return;
  const hash = sameDocumentFragment(link);
  if (hash === null) return;
  event.preventDefault();
  const name = fragmentName(hash);
  const target = name && articleElement(pane, name);
  if (!target) return;
  // The pane alone scrolls: the page and its other boxes stay where they are.
  pane.scrollTop += target.getBoundingClientRect().top - pane.getBoundingClientRect().top;
}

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

// ---------------------------------------------------------------------------
// Loaders.
// ---------------------------------------------------------------------------

const settingsLoads = newestCallOf();

async function muatKonfigurasiAplikasi() {
  const current = settingsLoads();
  let loaded;
  try {
    loaded = await invoke('muat_konfigurasi', {});
  } catch (err) {
    if (!current()) return;
    console.error('Gagal muat config:', err);
    showNotif('Error kritis: ' + escapeHtml(errorText(err)), 'danger');
    switchView('settings-view');
    return;
  }
  if (!current()) return;
  appConfig = loaded;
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

const sectionLoads = newestCallOf();

async function muatDaftarSection() {
  if (!hasRoot()) {
    showNotif('Hugo Root Path belum diatur.', 'danger');
    return;
  }
  const current = sectionLoads();
  const selects = [DOM.sectionSelect(), DOM.newSectionContent()];
  selects.forEach((select) => resetSelect(select, 'Pilih Section...'));
  try {
    const names = sortSections(await invoke('list_section', { path: rootPath() }));
    if (!current()) return;
    if (names.length === 0) {
      selects.forEach((select) => resetSelect(select, 'Tidak ada section'));
      return;
    }
    for (const select of selects) {
      for (const name of names) select.add(new Option(name, name));
    }
  } catch (err) {
    if (current()) showNotif('Gagal memuat section: ' + escapeHtml(errorText(err)), 'danger');
  }
}

async function muatDaftarKonten() {
  if (!navigation.section) {
    allFiles = [];
    fileList.note('p-2 text-muted-color', 'Pilih section di atas.');
    return;
  }
  const asked = navigation.listTicket();
  fileList.note('', 'Memuat...');
  try {
    const names = await invoke('list_konten', { hugoRootPath: asked.root, section: asked.section });
    // The list of a section no longer chosen draws nothing.
    if (!navigation.isListCurrent(asked)) return;
    allFiles = sortFiles(names);
    renderFileList(allFiles);
  } catch (err) {
    if (!navigation.isListCurrent(asked)) return;
    fileList.note('p-2 text-danger-color', 'Error: ' + errorText(err));
  }
}

// ---------------------------------------------------------------------------
// Article editor.
// ---------------------------------------------------------------------------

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

async function prosesHapusKonten() {
  const article = navigation.article;
  if (!dialogOpen('deleteConfirmationModal') || !article) return;
  const asked = navigation.ticket();
  deleteConfirmationModal.hide();
  try {
    await invoke('hapus_konten', {
      hugoRootPath: article.root,
      section: article.section,
      fileName: article.fileName,
    });
  } catch (err) {
    showNotif('Gagal menghapus: ' + escapeHtml(errorText(err)), 'danger');
    return;
  }
  showNotif('Konten dihapus!', 'success');
  // Closed only while it is still the article in sight.
  if (!navigation.isCurrent(asked)) return;
  navigation.closeArticle();
  const closed = navigation.ticket();
  await muatDaftarKonten();
  if (navigation.isCurrent(closed)) switchView('placeholder-view');
}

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
  appConfig.hugo_root_path = root;
  showNotif('Pengaturan disimpan!', 'success');
  const moved = leaveProject();
  await Promise.all([muatDaftarSection(), refreshGitUI(), muatDaftarThemes()]);
  if (navigation.isCurrent(moved)) switchView('placeholder-view');
}

// Another project root: nothing of the last one stays chosen or open. Answers
// a ticket for what follows.
function leaveProject() {
  navigation.reset();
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
  await runAnnounced('<p>Sedang membuat Hugo site baru...</p>', () => createSite(name, folder, cleaned));
}

async function createSite(name, folder, cleaned) {
  try {
    const answer = await invoke('new_hugo', { site: name, path: folder });
    const fullPath = sitePathFromAnswer(answer);
    await muatKonfigurasiAplikasi();
    DOM.hugoRootPath().value = hasRoot() ? rootPath() : '';
    leaveProject();
    switchView('placeholder-view');
    showNotif(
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
    showNotif(
      '<p class="text-danger-color">Gagal membuat Hugo site:</p>' +
        '<pre class="git-output">' + escapeHtml(errorText(err)) + '</pre>',
      'danger',
      'Error',
    );
  }
}

const themeLoads = newestCallOf();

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
    if (!asked()) return;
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
    if (!asked()) return;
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

// ---------------------------------------------------------------------------
// Git and the live preview.
// ---------------------------------------------------------------------------

function gitOutput(text) {
  return '<pre class="git-output">' + escapeHtml(text) + '</pre>';
}

const gitChecks = newestCallOf();

async function refreshGitUI() {
  const asked = gitChecks();
  let isRepo;
  try {
    isRepo = await invoke('check_git', { hugoRootPath: rootPath() });
  } catch (err) {
    if (asked()) console.error('Gagal cek Git:', err);
    return;
  }
  if (!asked()) return;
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
  await runAnnounced('<p>Memeriksa status Git...</p>', async () => {
    try {
      const answer = await invoke('git_status', { hugoRootPath: root });
      showNotif(gitOutput(answer), 'success', 'Git Status');
    } catch (err) {
      showNotif('<p class="text-danger-color">Error:</p>' + gitOutput(errorText(err)), 'danger');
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
  await runAnnounced('<p>Memproses Git Push...</p>', async () => {
    try {
      const answer =
        mode === 'satu'
          ? await invoke('git_push_file_md', {
              hugoRootPath: article.root,
              section: article.section,
              fileName: article.fileName,
              message,
            })
          : await invoke('git_push_all', { hugoRootPath: root, message });
      showNotif(gitOutput(answer), 'success', 'Git Push');
    } catch (err) {
      showNotif(gitOutput(errorText(err)), 'danger');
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
  await runAnnounced('<p>Menginisialisasi Git &amp; Push...</p>', async () => {
    let answer;
    try {
      answer = await invoke('git_init', { hugoRootPath: root, message, branch, remoteUrl });
    } catch (err) {
      showNotif('<p class="text-danger-color">Gagal:</p>' + gitOutput(errorText(err)), 'danger');
      return;
    }
    showNotif(escapeHtml(answer), 'success', 'Git Init Berhasil');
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

// ---------------------------------------------------------------------------
// Vim mode.
// ---------------------------------------------------------------------------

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

const VIM_UI_STYLE = `
.vim-dialog-overlay {
  position: absolute;
  bottom: 10px;
  right: 20px;
  z-index: 9999;
  background: #1a1b26;
  border: 1px solid #444;
  box-shadow: 0 4px 6px rgba(0, 0, 0, 0.3);
  border-radius: 6px;
  padding: 8px 12px;
  display: none;
  font-family: monospace;
  min-width: 300px;
  color: #fff;
  align-items: center;
}
.vim-dialog-overlay.active {
  display: flex;
  animation: fadeIn 0.2s ease-out;
}
.vim-dialog-label {
  margin-right: 8px;
  font-weight: bold;
  color: #c0caf5;
}
.vim-dialog-input {
  background: transparent;
  border: none;
  outline: none;
  color: #c0caf5;
  flex: 1;
  font-size: 14px;
}
@keyframes fadeIn {
  from { opacity: 0; transform: translateY(5px); }
  to { opacity: 1; transform: translateY(0); }
}
`;

function setupCustomVimUI() {
  if (byId('vim-ui-style')) return;
  const style = document.createElement('style');
  style.id = 'vim-ui-style';
  style.textContent = VIM_UI_STYLE;
  document.head.appendChild(style);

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
