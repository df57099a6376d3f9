// The page script's pure rules, run in a node vm context with a small stand-in
// for the document (the real page is tested in the browser tests).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

// The script as the page loads it, joined from its parts by the build.
const scriptPath = process.env.RUVO_PAGE_SCRIPT;
if (!scriptPath) throw new Error('RUVO_PAGE_SCRIPT names no joined page script (run through CTest)');
const mainSource = readFileSync(scriptPath, 'utf8');

class FakeClassList {
  constructor() { this.set = new Set(); }
  add(...c) { c.forEach((x) => this.set.add(x)); }
  remove(...c) { c.forEach((x) => this.set.delete(x)); }
  contains(c) { return this.set.has(c); }
  toggle(c) { if (this.set.has(c)) this.set.delete(c); else this.set.add(c); }
}

// A small tree of elements: enough of the document for the page script's
// fields and for the file list's blocks and entries. Selectors are a tag, a
// class or a tag with an attribute (`a[data-filename]`).
class FakeElement {
  constructor(id, tag = '') {
    this.id = id;
    this.tagName = tag.toUpperCase();
    this.value = '';
    this.innerHTML = '';
    this.text = '';
    this.children = [];
    this.parentNode = null;
    this.classList = new FakeClassList();
    this.style = {};
    this.dataset = {};
    this.attributes = new Map();
    this.listeners = {};
  }
  get parentElement() { return this.parentNode; }
  get className() { return [...this.classList.set].join(' '); }
  set className(text) { this.classList.set = new Set(text.split(' ').filter(Boolean)); }
  get textContent() { return this.children.length ? this.children.map((c) => c.textContent).join('') : this.text; }
  set textContent(text) { this.replaceChildren(); this.text = text; }
  get firstChild() { return this.children[0] ?? null; }
  get lastChild() { return this.children[this.children.length - 1] ?? null; }
  get firstElementChild() { return this.firstChild; }
  get nextSibling() {
    if (!this.parentNode) return null;
    const siblings = this.parentNode.children;
    return siblings[siblings.indexOf(this) + 1] ?? null;
  }
  addEventListener(type, fn) { (this.listeners[type] ||= []).push(fn); }
  // Dispatches an event from this element up through its ancestors.
  dispatch(type, fields = {}) {
    const event = { type, target: this, defaultPrevented: false, ...fields };
    event.preventDefault = () => { event.defaultPrevented = true; };
    for (let at = this; at; at = at.parentNode) {
      event.currentTarget = at;
      for (const fn of at.listeners[type] || []) fn(event);
    }
    return event;
  }
  adopt(node) {
    if (node.parentNode) node.remove();
    node.parentNode = this;
    return node;
  }
  insertBefore(node, before) {
    this.adopt(node);
    const at = before === null ? this.children.length : this.children.indexOf(before);
    this.children.splice(at, 0, node);
    return node;
  }
  appendChild(node) { return this.insertBefore(node, null); }
  append(...nodes) { nodes.forEach((node) => this.appendChild(node)); }
  add(option) { this.children.push(option); }
  remove() {
    if (!this.parentNode) return;
    const siblings = this.parentNode.children;
    siblings.splice(siblings.indexOf(this), 1);
    this.parentNode = null;
  }
  replaceChildren(...nodes) {
    for (const child of this.children) child.parentNode = null;
    this.children = [];
    this.text = '';
    this.append(...nodes);
  }
  contains(node) {
    for (let at = node; at; at = at.parentNode) if (at === this) return true;
    return false;
  }
  // Data attributes live in the dataset, as in the document (names of one word only).
  setAttribute(name, value) {
    if (name.startsWith('data-')) this.dataset[name.slice(5)] = String(value);
    else this.attributes.set(name, String(value));
  }
  getAttribute(name) {
    if (name.startsWith('data-')) return this.dataset[name.slice(5)] ?? null;
    return this.attributes.get(name) ?? null;
  }
  hasAttribute(name) { return this.getAttribute(name) !== null; }
  removeAttribute(name) {
    if (name.startsWith('data-')) delete this.dataset[name.slice(5)];
    else this.attributes.delete(name);
  }
  toggleAttribute(name, on) {
    if (on) this.setAttribute(name, '');
    else this.removeAttribute(name);
  }
  matches(selector) {
    const [, tag, cls, attr] = /^([a-z]*)(?:\.([\w-]+))?(?:\[([\w-]+)\])?$/.exec(selector);
    if (tag && this.tagName !== tag.toUpperCase()) return false;
    if (cls && !this.classList.contains(cls)) return false;
    if (attr && !this.hasAttribute(attr)) return false;
    return true;
  }
  closest(selector) {
    for (let at = this; at; at = at.parentNode) if (at.matches(selector)) return at;
    return null;
  }
  // Every element below this one, in document order.
  descendants() { return this.children.flatMap((child) => [child, ...child.descendants()]); }
  querySelectorAll(selector) { return this.descendants().filter((node) => node.matches(selector)); }
  querySelector(selector) { return this.querySelectorAll(selector)[0] ?? null; }
  cloneNode(deep) {
    const copy = new FakeElement(this.id, this.tagName);
    copy.className = this.className;
    copy.text = this.text;
    copy.href = this.href;
    copy.dataset = { ...this.dataset };
    copy.attributes = new Map(this.attributes);
    if (deep) this.children.forEach((child) => copy.appendChild(child.cloneNode(true)));
    return copy;
  }
}

// What the page's timing rests on, run by the test: animation frames, tasks
// posted through a message channel, a clock that moves a millisecond each time
// it is read, and resize observers that report the sizes the test lays out.
class FakeWindowing {
  constructor() {
    this.frames = [];
    this.tasks = [];
    this.time = 0;
    this.observers = [];
    this.rowHeight = 0;
    this.boxHeight = 0;
    const windowing = this;
    this.globals = {
      requestAnimationFrame: (fn) => this.frames.push(fn),
      MessageChannel: class {
        constructor() {
          this.port1 = { onmessage: null };
          this.port2 = { postMessage: () => windowing.tasks.push(() => this.port1.onmessage({})) };
        }
      },
      performance: { now: () => ++this.time },
      ResizeObserver: class {
        constructor(callback) {
          this.callback = callback;
          this.sizes = new Map();
          windowing.observers.push(this);
        }
        observe(target) { this.sizes.set(target, 0); }
        unobserve(target) { this.sizes.delete(target); }
      },
    };
  }
  // Whether the element has a box: in the document, and neither it nor an
  // element above it hidden.
  drawn(element, root) {
    for (let at = element; at; at = at.parentNode) {
      if (at.hasAttribute('data-offscreen')) return false;
      if (at === root) return true;
    }
    return false;
  }
  // Reports every observed size that changed, as WebKit does after a layout,
  // until nothing changes any more. The box is the one element observed that
  // holds others.
  layout(root) {
    for (let changed = true; changed; ) {
      changed = false;
      for (const observer of this.observers) {
        for (const [target, last] of observer.sizes) {
          const isBox = target.children.length > 0 && !target.classList.contains('tree-file');
          const size = isBox ? this.boxHeight : this.drawn(target, root) ? this.rowHeight : 0;
          if (size === last) continue;
          observer.sizes.set(target, size);
          observer.callback([{ target, contentRect: { height: size }, borderBoxSize: [{ blockSize: size }] }]);
          changed = true;
        }
      }
    }
  }
  // One frame: its animation callbacks, then its layout.
  frame(root) {
    const frames = this.frames;
    this.frames = [];
    frames.forEach((fn) => fn(this.time));
    this.layout(root);
  }
  task() { this.tasks.shift()(); }
  // Frames and tasks in turn until nothing is left to run.
  settle(root) {
    while (this.frames.length || this.tasks.length) {
      this.frame(root);
      while (this.tasks.length) this.task();
    }
    this.layout(root);
  }
}

function loadPage(windowing = new FakeWindowing()) {
  const elements = new Map();
  const calls = [];
  const answers = {};
  const document = {
    getElementById(id) {
      if (!elements.has(id)) elements.set(id, new FakeElement(id));
      return elements.get(id);
    },
    querySelectorAll: () => [],
    querySelector: () => null,
    addEventListener() {},
    createElement: (tag) => new FakeElement('', tag),
    createDocumentFragment: () => new FakeElement('#fragment'),
    styleSheets: [],
  };
  let editorText = '';
  const context = {
    ...windowing.globals,
    document,
    console: { log() {}, warn() {}, error() {} },
    setTimeout: () => 0,
    __NATIVE__: {
      core: {
        invoke(command, args) {
          calls.push({ command, args });
          const answer = answers[command];
          if (answer instanceof Error) return Promise.reject(answer.message);
          return Promise.resolve(typeof answer === 'function' ? answer(args) : answer);
        },
      },
      dialog: { open: async () => null },
    },
    EasyMDE: function EasyMDE() {
      this.codemirror = { on() {}, clearHistory() {}, refresh() {}, focus() {} };
      this.value = (text) => {
        if (text === undefined) return editorText;
        editorText = text;
        return this;
      };
    },
    Option: function Option(text, value) {
      this.text = text;
      this.value = value === undefined ? text : value;
    },
  };
  context.window = context;
  vm.createContext(context);
  vm.runInContext(mainSource, context, { filename: 'main.js' });
  const run = (code) => vm.runInContext(code, context);
  return { run, el: (id) => document.getElementById(id), calls, answers, context };
}

test('escapeHtml escapes the five characters in one pass', () => {
  const page = loadPage();
  const cases = [
    ['plain', 'plain'],
    ['<b>&"\'', '&lt;b&gt;&amp;&quot;&#39;'],
    ['&amp;', '&amp;amp;'],
    ['', ''],
    ['a<b>c', 'a&lt;b&gt;c'],
  ];
  for (const [input, expected] of cases) {
    assert.equal(page.context.escapeHtml(input), expected);
  }
});

test('sections sort by UTF-16 code units, articles by base locale order, stably', () => {
  const page = loadPage();
  assert.deepEqual([...page.context.sortSections(['about', 'Blog', 'news'])], ['Blog', 'about', 'news']);
  assert.deepEqual([...page.context.sortFiles(['b.md', 'a.md', 'A.md'])], ['a.md', 'A.md', 'b.md']);
  assert.deepEqual([...page.context.sortFiles(['A.md', 'b.md', 'a.md'])], ['A.md', 'a.md', 'b.md']);
  assert.deepEqual([...page.context.sortFiles(['é.md', 'e.md'])], ['é.md', 'e.md']);
});

test('cleaned site name and the path taken from the new-site answer', () => {
  const page = loadPage();
  const names = [
    ['Blog Saya', 'blog-saya'],
    ['Blog', 'blog'],
    ['blog', 'blog'],
    ['  a  \t b ', 'a-b'],
  ];
  for (const [input, expected] of names) assert.equal(page.context.cleanSiteName(input), expected);

  const path = page.context.sitePathFromAnswer;
  assert.equal(path("Hugo site 'x' berhasil dibuat di: /home/u/x"), '/home/u/x');
  assert.equal(path('di: /a di: /b'), '/a di: /b');
  assert.equal(path('di: /a\nb di: /c'), '/c');
  assert.throws(() => path("Hugo site 'x' berhasil dibuat di: /home/u/line\nbreak"), {
    message: 'Gagal ekstrak path dari respons backend.',
  });
});

test('opening fills the form; saving sends the form mapped back', async () => {
  const page = loadPage();
  page.run('navigation.enterProject("/site"); navigation.chooseSection("posts");');
  page.answers.baca_konten = {
    frontMatter: {
      title: 'Halo', slug: null, date: '2024-01-02', draft: true, author: null,
      categories: ['a', 'b'], tags: null, referensi: ['http://x', 'http://y'], thumb: null,
    },
    konten: 'body',
  };
  await page.run('tampilkanKonten("halo.md")');
  assert.equal(page.el('contentTitle').value, 'Halo');
  assert.equal(page.el('contentSlug').value, '');
  assert.equal(page.el('contentDraft').value, 'true');
  assert.equal(page.el('contentTags').value, '');
  assert.equal(page.el('contentCategories').value, 'a, b');
  assert.equal(page.el('contentReferences').value, 'http://x\nhttp://y');
  assert.equal(page.el('contentThumb').value, '');
  assert.equal(page.run('currentOpenFile'), 'halo.md');

  page.el('contentTags').value = ' x , ,y,';
  page.el('contentReferences').value = '\n  http://z  \n\nhttp://w';
  page.el('contentAuthor').value = '';
  page.el('contentSlug').value = '  ';
  page.el('contentTitle').value = '';
  page.el('contentDraft').value = 'false';
  page.answers.simpan_konten = null;
  await page.run('simpanPerubahan()');
  const save = page.calls.find((c) => c.command === 'simpan_konten');
  assert.deepEqual(JSON.parse(JSON.stringify(save.args)), {
    hugoRootPath: '/site',
    section: 'posts',
    fileName: 'halo.md',
    data: {
      frontMatter: {
        title: '', slug: '  ', date: '2024-01-02', draft: false, author: null,
        categories: ['a', 'b'], tags: ['x', 'y'], referensi: ['http://z', 'http://w'], thumb: '',
      },
      konten: 'body',
    },
  });
  assert.equal(page.el('notificationModalBody').innerHTML,
    '<p class="text-success-color">Konten berhasil disimpan!</p>');
});

test('notifications escape outside texts and keep page markup', async () => {
  const page = loadPage();
  page.run('navigation.enterProject("/site"); navigation.chooseSection("posts");');
  page.answers.baca_konten = new Error('<b>&</b>');
  await page.run('tampilkanKonten("x.md")');
  assert.equal(page.el('notificationModalTitle').textContent, 'Error');
  assert.equal(page.el('notificationModalBody').innerHTML,
    '<p class="text-danger-color">Gagal membaca file: &lt;b&gt;&amp;&lt;/b&gt;</p>');

  page.run('showNotif("  <p>x</p>", "info")');
  assert.equal(page.el('notificationModalBody').innerHTML, '  <p>x</p>');
  assert.equal(page.el('notificationModalTitle').textContent, 'Sukses');
  page.run('showNotif("w", "warning", "T")');
  assert.equal(page.el('notificationModalTitle').textContent, 'T');
  assert.equal(page.el('notificationModalBody').innerHTML, '<p class="text-success-color">w</p>');
});

// ---------------------------------------------------------------------------
// The file list, on its own: made on a list in a scroll box of the fake
// document, with rows of 40 px in a box of 400 px unless a test says otherwise.
// ---------------------------------------------------------------------------

function fileListOn({ rowHeight = 40, boxHeight = 400 } = {}) {
  const windowing = new FakeWindowing();
  windowing.rowHeight = rowHeight;
  windowing.boxHeight = boxHeight;
  const page = loadPage(windowing);
  const box = page.context.document.createElement('div');
  box.scrollTop = 0;
  const list = page.context.document.createElement('ul');
  box.appendChild(list);
  const chosen = [];
  const fileList = page.context.createFileList(list, (name) => chosen.push(name));
  windowing.layout(box);
  const items = () => list.querySelectorAll('.tree-file');
  const nameOf = (item) => item.firstChild.dataset.filename;
  return {
    fileList,
    list,
    box,
    windowing,
    chosen,
    items,
    settle: () => windowing.settle(box),
    frame: () => windowing.frame(box),
    // The names of every entry in the list, in order.
    names: () => items().map(nameOf),
    // The names of the entries drawn.
    drawn: () => items().filter((item) => windowing.drawn(item, box)).map(nameOf),
    busy: () => list.hasAttribute('aria-busy'),
    scrollTo(top) {
      box.scrollTop = top;
      box.dispatch('scroll');
    },
  };
}

// A list showing these names, drawn to the end.
function listShowing(names) {
  const t = fileListOn();
  t.fileList.draw(names);
  t.settle();
  return t;
}

function numbered(count) {
  return Array.from({ length: count }, (_, i) => 'nama-' + String(i).padStart(4, '0') + '.md');
}

test('the file list draws the names it is given, in their order, and searches them', () => {
  const t = fileListOn();
  const names = ['a.md', 'A.md', 'b.md', 'kopi susu.md', 'Kopi.md', 'teh.md'];
  t.fileList.draw(names);
  t.settle();
  assert.deepEqual(t.names(), names);
  assert.deepEqual(
    t.items().map((li) => {
      const a = li.firstChild;
      return [li.className, a.tagName, a.href, a.firstChild.className, a.textContent, a.dataset.filename];
    }),
    names.map((name) => ['tree-file py-1', 'A', '#', 'bi bi-markdown', ' ' + name, name]),
  );

  const searches = [
    ['', names],
    ['MD', names],
    [' susu', ['kopi susu.md']],
    ['kopi', ['kopi susu.md', 'Kopi.md']],
    ['A.', ['a.md', 'A.md']],
    ['teh.md', ['teh.md']],
  ];
  for (const [text, expected] of searches) {
    t.fileList.filter(text);
    t.settle();
    assert.deepEqual(t.names(), expected, text);
  }
  t.fileList.filter(' kopi');
  assert.deepEqual(
    t.list.children.map((li) => [li.className, li.textContent]),
    [['p-2 text-muted-color', 'Tidak ada file konten.']],
  );

  // A part of the names, names from elsewhere, then the names again.
  t.fileList.draw(['A.md', 'teh.md']);
  assert.deepEqual(t.names(), ['A.md', 'teh.md']);
  t.fileList.draw(['z.md', 'a.md']);
  assert.deepEqual(t.names(), ['z.md', 'a.md']);
  t.fileList.filter('a');
  assert.deepEqual(t.names(), ['a.md']);
  t.fileList.draw(names);
  t.fileList.filter('o');
  t.settle();
  assert.deepEqual(t.names(), ['kopi susu.md', 'Kopi.md']);

  // A note, or nothing, takes the place of every entry.
  t.fileList.note('', 'Memuat...');
  assert.deepEqual(t.list.children.map((li) => [li.className, li.textContent]), [['', 'Memuat...']]);
  t.fileList.clear();
  assert.equal(t.list.children.length, 0);
  // After a note or nothing a search still looks through the names drawn last.
  t.fileList.filter('o');
  t.settle();
  assert.deepEqual(t.names(), ['kopi susu.md', 'Kopi.md']);
  t.fileList.draw(names);
  t.settle();
  assert.deepEqual(t.names(), names);
  t.fileList.draw([]);
  assert.deepEqual(t.list.children.map((li) => li.textContent), ['Tidak ada file konten.']);
});

test('only the rows near the view are drawn, and every entry stays in the list', () => {
  const t = fileListOn();
  const names = numbered(1000);
  const rows = (first, last) => names.slice(first, last + 1);
  t.fileList.draw(names);
  // Before a row has been measured: the first rows.
  assert.deepEqual(t.drawn(), rows(0, 39));
  t.settle();
  assert.deepEqual(t.names(), names);
  // Ten rows in view and twelve beyond its lower edge.
  assert.deepEqual(t.drawn(), rows(0, 22));
  const blocks = t.list.children;
  assert.deepEqual(blocks.map((block) => block.style.height), Array(5).fill('8000px'));
  assert.deepEqual(blocks.map((block) => block.hasAttribute('data-offscreen')), [false, true, true, true, true]);

  // Scrolled: twelve rows beyond each edge, the rows above standing in as space.
  t.scrollTo(5000);
  assert.deepEqual(t.drawn(), rows(113, 147));
  assert.equal(blocks[0].firstChild.style.paddingTop, 113 * 40 + 'px');
  // Across the end of a block.
  t.scrollTo(195 * 40);
  assert.deepEqual(t.drawn(), rows(183, 217));
  assert.deepEqual(blocks.map((block) => block.hasAttribute('data-offscreen')), [false, false, true, true, true]);
  assert.equal(blocks[1].firstChild.style.paddingTop || '0px', '0px');
  // A taller box.
  t.windowing.boxHeight = 800;
  t.settle();
  assert.deepEqual(t.drawn(), rows(183, 227));
  // Rows of another height.
  t.windowing.rowHeight = 50;
  t.settle();
  assert.deepEqual(blocks.map((block) => block.style.height), Array(5).fill('10000px'));
  assert.deepEqual(t.drawn(), rows(144, 184));

  // A search shows its entries from their first, whatever was scrolled to.
  t.fileList.filter('nama-05');
  t.settle();
  assert.equal(t.box.scrollTop, 0);
  assert.deepEqual(t.names(), rows(500, 599));
  assert.deepEqual(t.drawn(), rows(500, 528));
});

test('the focus walks the entries one by one past the rows in view, both ways', () => {
  const names = numbered(1000);
  const t = listShowing(names);
  const items = t.items();
  const drawn = (i) => t.windowing.drawn(items[i], t.box);
  items[5].firstChild.dispatch('focusin');
  // Tab and Shift+Tab reach only entries that are drawn.
  for (let i = 5; i < 450; i++) {
    assert.ok(drawn(i + 1), 'entry after ' + i);
    items[i + 1].firstChild.dispatch('focusin');
  }
  for (let i = 450; i > 380; i--) {
    assert.ok(drawn(i - 1), 'entry before ' + i);
    items[i - 1].firstChild.dispatch('focusin');
  }
  assert.ok(drawn(380) && drawn(0));
  // Once the focus has left the list, only the rows near the view are drawn.
  items[380].firstChild.dispatch('focusout', { relatedTarget: null });
  t.scrollTo(0);
  assert.deepEqual(t.drawn(), names.slice(0, 23));
});

test('a click on an entry chooses its name and marks it alone until the next drawing', () => {
  const names = numbered(30);
  const t = listShowing(names);
  const items = t.items();
  const active = () => items.filter((li) => li.firstChild.classList.contains('active')).map((li) => li.firstChild.dataset.filename);
  const click = items[3].firstChild.lastChild.dispatch('click');
  assert.equal(click.defaultPrevented, true);
  items[7].firstChild.dispatch('click');
  assert.deepEqual(t.chosen, ['nama-0003.md', 'nama-0007.md']);
  assert.deepEqual(active(), ['nama-0007.md']);
  t.list.dispatch('click');
  assert.deepEqual(t.chosen, ['nama-0003.md', 'nama-0007.md']);
  t.fileList.filter('');
  assert.deepEqual(active(), []);

  // Another section's names: its entries carry nothing of the ones before.
  items[7].firstChild.dispatch('click');
  const others = Array.from({ length: 50 }, (_, i) => 'lain-' + i + '.md');
  t.fileList.draw(others);
  t.settle();
  const shown = t.items();
  assert.deepEqual(shown.map((li) => [li.firstChild.dataset.filename, li.textContent]), others.map((n) => [n, ' ' + n]));
  assert.deepEqual(shown.filter((li) => li.firstChild.classList.contains('active')), []);
  assert.deepEqual(t.drawn(), others.slice(0, 23));
  shown[40].firstChild.dispatch('click');
  assert.deepEqual(t.chosen.slice(-1), ['lain-40.md']);
});

test('a newer search or a note supersedes an unfinished drawing', () => {
  const newer = [
    // Done at once: the older drawing must not go on after it.
    ['nama-00', (t) => t.fileList.filter('nama-00'), numbered(100), false],
    // Unfinished itself: only its own slices go on.
    ['7', (t) => t.fileList.filter('7'), numbered(5000).filter((n) => n.includes('7')), true],
    ['a note', (t) => t.fileList.clear(), [], false],
  ];
  for (const [label, supersede, expected, unfinished] of newer) {
    const names = numbered(5000);
    const t = listShowing(names);
    // Every block then holds other entries than a full list.
    t.fileList.filter('5');
    t.settle();
    t.fileList.filter('');
    assert.equal(t.busy(), true, label);
    assert.deepEqual(t.drawn(), names.slice(0, 23), label);
    // One slice of it, and it is still unfinished.
    t.frame();
    t.windowing.task();
    assert.equal(t.busy(), true, label);
    assert.ok(t.windowing.tasks.length > 0, label);

    supersede(t);
    assert.equal(t.busy(), unfinished, label);
    t.settle();
    assert.deepEqual(t.names(), expected, label);
    assert.equal(t.busy(), false, label);
  }
});

test('an earlier list answered after a newer one, or under another root, draws nothing', async () => {
  const texts = (page, id) => page.el(id).children.map((option) => option.text);
  const loaders = [
    ['the sections', 'muatDaftarSection()', { list_section: (names) => names }, 'section-select',
      ['Pilih Section...', 'baru']],
    ['the themes', 'muatDaftarThemes()', { list_theme: (names) => names, get_theme: () => '' }, 'themeSelect',
      ['Pilih Tema...', 'baru']],
  ];
  for (const [label, call, commands, select, newest] of loaders) {
    const page = loadPage();
    page.run('navigation.enterProject("/site");');
    // Each call's answers wait until the test gives them.
    let held = [];
    for (const [command, answer] of Object.entries(commands)) {
      page.answers[command] = () => new Promise((resolve) => held.push((names) => resolve(answer(names))));
    }
    const ask = () => {
      const done = page.run(call);
      const answers = held;
      held = [];
      return (names) => {
        answers.forEach((give) => give(names));
        return done;
      };
    };
    const first = ask();
    const second = ask();
    await second(['baru']);
    await first(['lama']);
    assert.deepEqual(texts(page, select), newest, label);

    // A call under a root that is no longer the project's draws nothing either.
    const third = ask();
    page.run('navigation.enterProject("/lain");');
    await third(['lain']);
    assert.ok(!texts(page, select).includes('lain'), label);
  }
});

test('an open article always has the section it was read from: a section choice closes it', async () => {
  const page = loadPage();
  page.run('navigation.enterProject("/site"); navigation.chooseSection("posts");');
  page.answers.baca_konten = { frontMatter: { title: 'Halo' }, konten: 'body' };
  await page.run('tampilkanKonten("halo.md")');
  assert.equal(page.run('currentOpenFile'), 'halo.md');
  page.run('navigation.chooseSection("pages")');
  page.answers.simpan_konten = null;
  assert.equal(await page.run('simpanPerubahan()'), false);
  assert.equal(page.calls.filter((c) => c.command === 'simpan_konten').length, 0);
  assert.equal(page.el('notificationModalBody').innerHTML, '<p class="text-danger-color">Tidak ada file aktif.</p>');
});
