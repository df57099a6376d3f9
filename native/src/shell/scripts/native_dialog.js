NATIVE.dialog = {
  open: function (options) { return call('plugin:dialog|open', { options: options || {} }); },
  save: function (options) { return call('plugin:dialog|save', { options: options || {} }); },
  message: function (message, options) {
    return call('plugin:dialog|message', Object.assign({}, typeof options === 'string' ? { title: options } : options, { message: String(message) }));
  },
  ask: function (message, options) {
    return call('plugin:dialog|ask', Object.assign({}, typeof options === 'string' ? { title: options } : options, { message: String(message) }));
  },
  confirm: function (message, options) {
    return call('plugin:dialog|confirm', Object.assign({}, typeof options === 'string' ? { title: options } : options, { message: String(message) }));
  },
};
