// ---------------------------------------------------------------------------
// Notices: the one notification dialog, and the order in which the notices
// asked for come up in it. Three kinds never give way to the next notice:
// - held: the announcement of a slow command that holds the window. No click,
//   key or button closes it; only its own answer replaces it.
// - danger: a failure stays in sight until the writer closes it.
// - any notice while the dialog is closing: shown into it, it would vanish.
// A notice asked for meanwhile waits in the queue, in the order asked, and
// comes up when the one before it has been closed; an announcement answered
// while it waits is replaced there by its answer. Any other notice in sight
// has its content replaced. Input given before a notice came up (a click at
// a frozen window, a second press on the last notice's button) never closes
// it: the writer never loses a failure to a click aimed at something else.
// ---------------------------------------------------------------------------

const notice = {
  phase: 'closed', // closed, opening, open or closing
  shown: null, // the notice in the dialog: {text, type, title, held, since}
  queue: [], // the notices waiting behind it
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

function makeNotice(text, type, title, held) {
  return { text: String(text), type, title, held, since: -1 };
}

function givesWay(shown) {
  return !shown || (!shown.held && shown.type !== 'danger');
}

// The `since` of a notice is the time it came up, on the input events' clock.
function bringUpNotice(entry) {
  fillNotice(entry.text, entry.type, entry.title);
  entry.since = performance.now();
  notice.shown = entry;
  const button = noticeButton();
  if (button) button.disabled = entry.held;
  if (!notificationModal) return;
  if (notice.phase === 'closed') notificationModal.show();
  // A notice that changes in an open dialog offers its button to Enter.
  else if (notice.phase === 'open' && !entry.held && button) button.focus();
}

function askNotice(entry) {
  const waits = notice.phase === 'closing' || notice.queue.length > 0 || (notice.phase !== 'closed' && !givesWay(notice.shown));
  if (waits) notice.queue.push(entry);
  else bringUpNotice(entry);
}

// The answer takes its announcement's place, in sight or in the queue.
function answerNotice(held, entry) {
  if (notice.shown === held) {
    bringUpNotice(entry);
    return;
  }
  const at = notice.queue.indexOf(held);
  if (at >= 0) notice.queue[at] = entry;
  else askNotice(entry);
}

// An announcement whose command ended without an answer becomes a notice like
// any other: it is never left standing unclosable.
function releaseNotice(held) {
  if (!held.held) return;
  held.held = false;
  if (notice.shown !== held) return;
  const button = noticeButton();
  if (!button) return;
  button.disabled = false;
  if (notice.phase === 'open') button.focus();
}

// `message` is page markup: callers escape every outside text they put in.
function showNotif(message, type = 'success', title = '') {
  askNotice(makeNotice(message, type, title, false));
}

// Slow commands: a held info notice first, 800 ms, then the call. The command
// gets `answer` (with showNotif's arguments) for its outcome, which replaces
// the announcement; whatever else it shows waits behind it.
async function runAnnounced(markup, command) {
  const held = makeNotice(markup, 'info', '', true);
  askNotice(held);
  let answered = false;
  const answer = (message, type = 'success', title = '') => {
    const entry = makeNotice(message, type, title, false);
    if (answered) {
      askNotice(entry);
      return;
    }
    answered = true;
    answerNotice(held, entry);
  };
  try {
    await delay(800);
    await command(answer);
  } finally {
    releaseNotice(held);
  }
}

// The time stamp of an event is the time the writer gave it, not the time it
// arrived. Keys outside the dialog only reach it by Escape and Enter.
function dropInputGivenBefore(event) {
  const shown = notice.shown;
  if (notice.phase === 'closed' || !shown || event.timeStamp >= shown.since) return;
  const closingKey = (event.key === 'Escape' || event.key === 'Enter') && event.type !== 'keyup';
  if (!noticeElement().contains(event.target) && !closingKey) return;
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
    if (notice.shown && !notice.shown.held && button) button.focus();
  });
  element.addEventListener('hide.bs.modal', (event) => {
    if (notice.shown && notice.shown.held) {
      event.preventDefault();
      return;
    }
    notice.phase = 'closing';
  });
  element.addEventListener('hidden.bs.modal', () => {
    notice.phase = 'closed';
    notice.shown = null;
    const next = notice.queue.shift();
    if (next) bringUpNotice(next);
  });
  for (const type of ['pointerdown', 'pointerup', 'mousedown', 'mouseup', 'click', 'keydown', 'keypress', 'keyup']) {
    window.addEventListener(type, dropInputGivenBefore, true);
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

// ---------------------------------------------------------------------------
// Dialogs, views and folder pickers.
// ---------------------------------------------------------------------------
