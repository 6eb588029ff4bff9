// The page's only door to the host: window.__ZELK_SHELL__ (main frame only).
(() => {
  'use strict';
  if (window !== window.top || window.__ZELK_SHELL__) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.zelk;
  if (!channel) return;

  const listeners = new Map();
  let nextListenerId = 1;

  const rejectionText = (error) =>
    error && typeof error === 'object' && 'message' in error ? String(error.message) : String(error);

  const decodeReply = (reply) => {
    if (reply instanceof Uint8Array) return reply;
    if (typeof reply !== 'string') return reply === undefined ? null : reply;
    return reply === '' ? null : JSON.parse(reply);
  };

  const isBytes = (value) => value instanceof Uint8Array || value instanceof ArrayBuffer;

  // One byte argument travels beside the JSON text, so file contents never become number text.
  const invoke = (command, args) => {
    const plain = {};
    const message = { command: String(command) };
    for (const [key, value] of Object.entries(args ?? {})) {
      if (message.binaryKey === undefined && isBytes(value)) {
        message.binaryKey = key;
        message.binary = value instanceof ArrayBuffer ? new Uint8Array(value) : value;
      } else {
        plain[key] = value;
      }
    }
    message.args = JSON.stringify(plain);
    try {
      return channel.postMessage(message).then(decodeReply, (error) => Promise.reject(rejectionText(error)));
    } catch (error) {
      return Promise.reject(rejectionText(error));
    }
  };

  const listen = (event, handler) => {
    const id = nextListenerId++;
    listeners.set(id, { event: String(event), handler });
    const unlisten = () => {
      if (!listeners.delete(id)) return;
      invoke('plugin:event|unlisten', { event: String(event), eventId: id }).catch(() => {});
    };
    return invoke('plugin:event|listen', { event: String(event), eventId: id }).then(
      () => unlisten,
      (error) => {
        listeners.delete(id);
        return Promise.reject(error);
      },
    );
  };

  const deliver = (event, payload) => {
    for (const [id, entry] of listeners) {
      if (entry.event !== event) continue;
      try {
        entry.handler({ event, id, payload });
      } catch (error) {
        console.error(error);
      }
    }
  };

  const convertFileSrc = (path) => 'asset://localhost/' + encodeURIComponent(String(path));

  const shell = { invoke, listen, convertFileSrc };
  Object.defineProperty(shell, '__deliver', { value: deliver });
  Object.defineProperty(window, '__ZELK_SHELL__', { value: Object.freeze(shell), enumerable: false });
})();
