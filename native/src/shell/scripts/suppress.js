/*@ORIGIN@*/
function onKey(key, options) {
  const lowered = key.toLowerCase();
  const alt = options.altKey === true;
  const ctrl = options.ctrlKey === true;
  const meta = options.metaKey === true;
  const shift = options.shiftKey === true;
  window.addEventListener('keydown', function (event) {
    // A combination with one more or one fewer modifier is a different shortcut.
    if (event.altKey !== alt || event.ctrlKey !== ctrl || event.metaKey !== meta || event.shiftKey !== shift) {
      return;
    }
    if (typeof event.key === 'string' && event.key.toLowerCase() === lowered) {
      // Only the browser's own action is cancelled: the page's listeners still run.
      event.preventDefault();
    }
  });
}

function onPointer(name) {
  window.addEventListener(name, function (event) {
    event.preventDefault();
  });
}

if (window.location.origin.includes(ORIGIN === null ? '' : ORIGIN)) {
  /*@BLOCKED@*/
}
