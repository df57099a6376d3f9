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

  let handed = []; // the names last handed to draw, which a search looks through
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
    handed = given;
    if (!sameItems(given, names)) buildFor(given);
    drawPlaces(Int32Array.from(names, (_, place) => place));
  }

  // Draws the names last drawn whose lower-cased form holds the lower-cased
  // text, in their order; the text is used as it is, blanks included.
  function filter(text) {
    if (!sameItems(handed, names)) buildFor(handed);
    if (lower === null) lower = names.map((name) => name.toLowerCase());
    const query = String(text).toLowerCase();
    const places = new Int32Array(lower.length);
    let count = 0;
    for (let place = 0; place < lower.length; place++) if (lower[place].indexOf(query) >= 0) places[count++] = place;
    drawPlaces(places.subarray(0, count));
  }

  // Ends any drawing; the list then holds only this note (nothing when no
  // text is given). A later search still looks through the names drawn last.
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
