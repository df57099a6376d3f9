// The page's alert and confirm become native dialogs.
window.alert = function (message) {
  call('plugin:dialog|message', { message: String(message === undefined ? '' : message) }).catch(function () {});
};
window.confirm = function (message) {
  return call('plugin:dialog|confirm', { message: String(message === undefined ? '' : message) });
};
