// Ruvo page behaviour: state, lists, the article editor, the settings view,
// Git and preview actions and Vim mode. One plain script, written in parts of
// one concern each that the build joins in the order cmake/page.cmake gives:
// every top-level name is shared between the parts and with js/shortcut.js.
// This first part holds the page-wide state, the element table, the bridge
// and the helpers every other part uses.
//
// Everything that comes from outside the page (command answers, error texts,
// file, section, site and theme names, paths) is put in as text: escaped with
// escapeHtml where markup is built, or through textContent / Option.

// ---------------------------------------------------------------------------
// Page-wide state (memory only; nothing goes to web storage).
// ---------------------------------------------------------------------------

let allFiles = []; // the chosen section's names, in their order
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

// A rejected call carries the command's message text; errors raised by the
// page itself carry theirs in `message`.
function errorText(err) {
  if (typeof err === 'string') return err;
  if (err && typeof err.message === 'string') return err.message;
  return String(err);
}

const HTML_ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

function escapeHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => HTML_ESCAPES[c]);
}

function delay(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}
