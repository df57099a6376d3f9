// The page script's pure rules, run in a node vm context with a small stand-in
// for the document (the real page is tested in the browser tests).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const root = fileURLToPath(new URL('../../', import.meta.url));
const mainSource = readFileSync(root + 'src/js/main.js', 'utf8');

class FakeClassList {
  constructor() { this.set = new Set(); }
  add(...c) { c.forEach((x) => this.set.add(x)); }
  remove(...c) { c.forEach((x) => this.set.delete(x)); }
  contains(c) { return this.set.has(c); }
  toggle(c) { if (this.set.has(c)) this.set.delete(c); else this.set.add(c); }
}

class FakeElement {
  constructor(id) {
    this.id = id;
    this.value = '';
    this.textContent = '';
    this.innerHTML = '';
    this.children = [];
    this.classList = new FakeClassList();
    this.style = {};
    this.dataset = {};
    this.listeners = {};
  }
  addEventListener(type, fn) { (this.listeners[type] ||= []).push(fn); }
  replaceChildren(...nodes) { this.children = nodes; }
  appendChild(node) { this.children.push(node); return node; }
  append(...nodes) { this.children.push(...nodes); }
  add(option) { this.children.push(option); }
  querySelectorAll() { return []; }
  querySelector() { return null; }
}

function loadPage() {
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
    createElement: (tag) => new FakeElement(tag),
    createDocumentFragment: () => new FakeElement('#fragment'),
    styleSheets: [],
  };
  let editorText = '';
  const context = {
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
  page.run('appConfig = { hugo_root_path: "/site" }; navigation.chooseSection("posts");');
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
  page.run('appConfig = { hugo_root_path: "/site" }; navigation.chooseSection("posts");');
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
