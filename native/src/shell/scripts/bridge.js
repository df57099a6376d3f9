// The command bridge of every page. The per-run key stays inside this closure:
// page scripts reach the native side only through the functions handed out below.
const BRIDGE = /*@DATA@*/ null;
const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers[BRIDGE.handler];
const post = channel ? channel.postMessage.bind(channel) : null;
const parseJson = JSON.parse;
const writeJson = JSON.stringify;

function call(command, args) {
  if (post === null) {
    return Promise.reject('the command bridge is not available');
  }
  let payload;
  if (args instanceof ArrayBuffer) {
    payload = new Uint8Array(args);
  } else if (ArrayBuffer.isView(args)) {
    payload = new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
  } else {
    payload = writeJson(args === undefined ? {} : args);
    if (payload === undefined) payload = '{}';
  }
  return post({ key: BRIDGE.key, cmd: String(command), payload: payload }).then(function (answer) {
    const value = parseJson(answer.slice(1));
    if (answer[0] === '1') return value;
    throw value;
  });
}
