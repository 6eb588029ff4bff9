// The one decoder of data URLs: every reader of inline media turns them into bytes here, the way
// the page's own fetch would, so what is saved or sent is what the view shows.

const DATA_SCHEME = /^data:/i;
const BASE64_MARKER = /;[ ]*base64[ ]*$/i;
// the address parser drops these before a fetch ever sees the text
const TAB_OR_NEWLINE = /[\t\n\r]/g;
const PERCENT = 0x25;

function hexValue(byte: number): number {
  if (byte >= 0x30 && byte <= 0x39) return byte - 0x30;
  const lower = byte | 0x20;
  return lower >= 0x61 && lower <= 0x66 ? lower - 0x61 + 10 : -1;
}

/**
 * The bytes a text names: its UTF-8 bytes with every "%" and two hex digits turned into that byte.
 * A "%" without two hex digits stays as it is, as in a fetch.
 */
function percentDecodeToBytes(text: string): Uint8Array {
  const input = new TextEncoder().encode(text);
  if (!input.includes(PERCENT)) return input;
  const output = new Uint8Array(input.length);
  let length = 0;
  for (let index = 0; index < input.length; index += 1) {
    const byte = input[index];
    const high = byte === PERCENT && index + 2 < input.length ? hexValue(input[index + 1]) : -1;
    const low = high < 0 ? -1 : hexValue(input[index + 2]);
    if (low < 0) {
      output[length++] = byte;
    } else {
      output[length++] = (high << 4) | low;
      index += 2;
    }
  }
  return output.slice(0, length);
}

function base64ToBytes(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let index = 0; index < binary.length; index += 1) bytes[index] = binary.charCodeAt(index);
  return bytes;
}

const bytesAsBinaryText = (bytes: Uint8Array) => {
  const chunk = 0x8000;
  let text = '';
  for (let offset = 0; offset < bytes.length; offset += chunk) {
    text += String.fromCharCode(...bytes.subarray(offset, offset + chunk));
  }
  return text;
};

/**
 * The bytes of a data URL, or of bare Base64 text. A ";base64" URL decodes the text after the first
 * comma (up to a second one); any other URL gives its percent-decoded payload, so percent-encoded
 * binary keeps its bytes and text (SVG) its UTF-8. Text without a comma is read as bare Base64.
 * Base64 that is not valid throws the decoder's error.
 */
export function dataUrlToBytes(value: string): Uint8Array {
  const comma = value.indexOf(',');
  if (comma < 0) return base64ToBytes(value);
  const payload = value.slice(comma + 1);
  if (!DATA_SCHEME.test(value)) return base64ToBytes(payload.split(',')[0]);
  const header = value.slice(0, comma).replace(TAB_OR_NEWLINE, '');
  if (!BASE64_MARKER.test(header)) return percentDecodeToBytes(payload.replace(TAB_OR_NEWLINE, ''));
  // the Base64 decoder skips white space itself; escapes are rare, so large media skip the byte pass
  const text = payload.includes('%') ? bytesAsBinaryText(percentDecodeToBytes(payload)) : payload;
  return base64ToBytes(text.split(',')[0]);
}
