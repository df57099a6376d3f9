// ---------------------------------------------------------------------------
// The editor's preview: what the sanitiser keeps of an article's markup, and
// links to the article's own fragments.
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

// The element names a fragment gives, without a text directive: decoded
// first, then as written (an id may itself hold "%20").
function fragmentNames(hash) {
  let name = hash.slice(1);
  const directive = name.indexOf(':~:');
  if (directive >= 0) name = name.slice(0, directive);
  const names = [];
  try {
    names.push(decodeURIComponent(name));
  } catch {
    // only as written
  }
  names.push(name);
  return [...new Set(names)].filter((each) => each !== '');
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
  let target = null;
  for (const name of fragmentNames(hash)) target ||= articleElement(pane, name);
  if (!target) return;
  // The pane alone scrolls: the page and its other boxes stay where they are.
  pane.scrollTop += target.getBoundingClientRect().top - pane.getBoundingClientRect().top;
}
