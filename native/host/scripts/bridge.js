// The page's only door to the host: window.__ZELK_SHELL__ (main frame only).
(() => {
  'use strict';
  // Set by the host just before this script; no page script has run yet.
  const secret = window.__zelkBridgeSecret;
  delete window.__zelkBridgeSecret;
  if (window !== window.top || window.__ZELK_SHELL__) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.zelk;
  if (!channel) return;

  const listeners = new Map();
  let nextListenerId = 1;

  const rejectionText = (error) =>
    error && typeof error === 'object' && 'message' in error ? String(error.message) : String(error);

  // Bytes cross the channel as Base64 text (typed arrays do not survive it); a byte answer is
  // marked by a leading U+0001, which no JSON text starts with.
  const BYTES_MARK = '\u0001';
  const toBase64 = (bytes) => {
    if (typeof bytes.toBase64 === 'function') return bytes.toBase64();
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  };
  const fromBase64 = (text) => {
    if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(text);
    const raw = atob(text);
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; i += 1) bytes[i] = raw.charCodeAt(i);
    return bytes;
  };

  const decodeReply = (reply) => {
    if (typeof reply !== 'string') return reply === undefined ? null : reply;
    if (reply.startsWith(BYTES_MARK)) return fromBase64(reply.slice(1));
    return reply === '' ? null : JSON.parse(reply);
  };

  const isBytes = (value) => value instanceof Uint8Array || value instanceof ArrayBuffer;

  // One byte argument travels beside the JSON text, so file contents never become number text.
  const invoke = (command, args) => {
    const plain = {};
    const message = { command: String(command), secret };
    for (const [key, value] of Object.entries(args ?? {})) {
      if (message.binaryKey === undefined && isBytes(value)) {
        message.binaryKey = key;
        message.binary = toBase64(value instanceof ArrayBuffer ? new Uint8Array(value) : value);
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

  // Audio and video elements cannot read the asset scheme in this web view: their asset
  // addresses are rewritten to the host's loopback media address, asked for once.
  const ASSET_PREFIX = 'asset://localhost/';
  let mediaBase;
  const mediaAddress = (value) => {
    if (typeof value !== 'string' || !value.startsWith(ASSET_PREFIX)) return value;
    if (mediaBase === undefined) {
      try {
        const request = new XMLHttpRequest();
        request.open('GET', '/__zelk/media-base', false);
        request.send();
        mediaBase = request.status === 200 ? request.responseText : '';
      } catch {
        mediaBase = '';
      }
    }
    return mediaBase ? mediaBase + value.slice(ASSET_PREFIX.length) : value;
  };
  for (const element of [HTMLMediaElement, HTMLSourceElement]) {
    const descriptor = Object.getOwnPropertyDescriptor(element.prototype, 'src');
    if (!descriptor || !descriptor.set) continue;
    Object.defineProperty(element.prototype, 'src', {
      ...descriptor,
      set(value) {
        descriptor.set.call(this, mediaAddress(value));
      },
    });
  }
  const setAttribute = Element.prototype.setAttribute;
  Element.prototype.setAttribute = function (name, value) {
    const isMedia = this instanceof HTMLMediaElement || this instanceof HTMLSourceElement;
    return setAttribute.call(this, name, isMedia && String(name).toLowerCase() === 'src' ? mediaAddress(String(value)) : value);
  };

  const shell = { invoke, listen, convertFileSrc };
  Object.defineProperty(shell, '__deliver', { value: deliver });
  Object.defineProperty(window, '__ZELK_SHELL__', { value: Object.freeze(shell), enumerable: false });
})();
