// __NATIVE__ for the program's own page: the command bridge and the shell's core queries.
const NATIVE = window.__NATIVE__ || {};
NATIVE.core = {
  invoke: function (command, args) {
    return call(command, args);
  },
};
NATIVE.app = {
  getName: function () { return call('plugin:app|name', {}); },
  getVersion: function () { return call('plugin:app|version', {}); },
  getIdentifier: function () { return call('plugin:app|identifier', {}); },
};
NATIVE.window = {
  title: function () { return call('plugin:window|title', {}); },
};
window.__NATIVE__ = NATIVE;
