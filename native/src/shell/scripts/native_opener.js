NATIVE.opener = {
  openUrl: function (url, openWith) { return call('plugin:opener|open_url', { url: url, with: openWith }); },
  openPath: function (path, openWith) { return call('plugin:opener|open_path', { path: path, with: openWith }); },
  revealItemInDir: function (path) { return call('plugin:opener|reveal_item_in_dir', { path: path }); },
};
