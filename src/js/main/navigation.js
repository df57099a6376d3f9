// ---------------------------------------------------------------------------
// Navigation: where the page stands. The project root, the chosen section and
// the open article have one owner, changed only through its functions; every
// change starts a new generation. Command answers come back after an unbounded
// wait, while the writer goes on choosing: each one is checked against what it
// was asked for and dropped when that is no longer current, so a late read
// never opens an article under another section, a late list never draws over
// a later one, and a save writes where its article was read.
// ---------------------------------------------------------------------------

const navigation = (() => {
  const state = {
    root: null, // the project root the settings name; null until they are read
    section: null, // the section chosen in the sidebar; '' for its empty option
    sectionChoice: 0, // the generation that chose it
    // The open article: the project, section and file it was read from and
    // its front matter as read. Null when none is open; a section choice
    // closes it, so an open article always has the section it was read from.
    article: null,
    generation: 0,
  };
  // Articles whose delete has been asked: no save writes them back, whatever
  // the writer does before the answer (a save goes out after the delete).
  const deleting = new WeakSet();
  const advance = () => ++state.generation;
  const chooseSection = (section) => {
    advance();
    state.section = section;
    state.sectionChoice = state.generation;
    state.article = null;
  };
  // Every ticket holds the project root it was asked in. Besides, one of where
  // the page stands is current until the next change of it; one of a list,
  // until another section is chosen; one of a loader, until that loader is
  // called again.
  const isCurrent = (ticket) =>
    ticket.root === state.root &&
    (ticket.generation === undefined || ticket.generation === state.generation) &&
    (ticket.choice === undefined || ticket.choice === state.sectionChoice) &&
    (ticket.loader === undefined || ticket.call === ticket.loader.latest);
  return {
    get root() {
      return state.root;
    },
    get section() {
      return state.section;
    },
    get article() {
      return state.article;
    },
    // The project the settings name: nothing of another one stays chosen or open.
    enterProject(root) {
      state.root = root;
      chooseSection(null);
    },
    chooseSection,
    // Home, the settings toggle, Vim's q: no section and no article.
    reset: () => chooseSection(null),
    closeArticle() {
      advance();
      state.article = null;
    },
    // What an answer was asked under, and the one check of whether it applies.
    ticket: () => ({ root: state.root, generation: state.generation }),
    isCurrent,
    // Asking for an article is itself a choice: it supersedes earlier reads.
    beginRead(fileName) {
      advance();
      return { root: state.root, generation: state.generation, section: state.section, fileName };
    },
    // Opens the article a read answered, while that read is current.
    open(read, frontMatter) {
      if (!isCurrent(read)) return false;
      state.article = { root: read.root, section: read.section, fileName: read.fileName, frontMatter };
      return true;
    },
    // A section's list is current for as long as that choice of section is.
    listTicket: () => ({ root: state.root, choice: state.sectionChoice, section: state.section }),
    // A loader's answer draws only when it is the newest call of that loader:
    // an earlier call answered late must not draw over a later one.
    newestCallOf() {
      const loader = { latest: 0 };
      return () => ({ root: state.root, loader, call: ++loader.latest });
    },
    beginDelete: (article) => deleting.add(article),
    isDeleting: (article) => deleting.has(article),
    // A deleted article is open no longer. Nothing else changes: a read the
    // writer asked for meanwhile still opens its own article.
    endDelete(article, deleted) {
      if (!deleted) deleting.delete(article);
      else if (state.article === article) state.article = null;
    },
  };
})();

function hasRoot() {
  return typeof navigation.root === 'string' && navigation.root !== '';
}

function rootPath() {
  return navigation.root;
}

// The state's names for reading, as the developer tools and other scripts know
// them; only the owner above changes what they answer.
Object.defineProperties(globalThis, {
  currentSection: { get: () => navigation.section },
  currentOpenFile: { get: () => (navigation.article ? navigation.article.fileName : null) },
  currentFrontMatter: { get: () => (navigation.article ? navigation.article.frontMatter : null) },
});
