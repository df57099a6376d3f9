// Outside links that would open a new browser window go to the desktop's default
// application instead (when the capability permits it).
window.addEventListener('click', function (event) {
  if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
  const path = event.composedPath();
  let link = null;
  for (let i = 0; i < path.length; i++) {
    if (path[i] && path[i].nodeName === 'A') {
      link = path[i];
      break;
    }
  }
  if (link === null || !link.href) return;
  if (!(link.target === '_blank' || event.ctrlKey || event.shiftKey)) return;
  let url;
  try {
    url = new URL(link.href);
  } catch (error) {
    return;
  }
  if (url.origin === window.location.origin) return;
  if (['http:', 'https:', 'mailto:', 'tel:'].indexOf(url.protocol) < 0) return;
  event.preventDefault();
  call('plugin:opener|open_url', { url: url.href }).catch(function () {});
});
