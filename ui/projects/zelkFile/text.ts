// Byte helpers of the `.zelk` codecs.

/** UTF-8 as the readers decode it: a leading byte-order mark dropped, malformed sequences as U+FFFD. */
export function decodeUtf8(bytes: Uint8Array): string {
  return new TextDecoder('utf-8').decode(bytes);
}

export const encodeUtf8 = (text: string) => new TextEncoder().encode(text);

/** Standard padded Base64, in chunks so large media never build one huge argument list. */
export function bytesToBase64(bytes: Uint8Array): string {
  const chunk = 0x8000;
  const parts: string[] = [];
  for (let offset = 0; offset < bytes.length; offset += chunk) {
    parts.push(String.fromCharCode(...bytes.subarray(offset, offset + chunk)));
  }
  return btoa(parts.join(''));
}

/**
 * Forgiving Base64 of the whole text, or of the part after the first comma (up to a second one) when
 * the text holds a comma, so a data URL decodes too. Throws on characters outside the alphabet.
 */
export function base64TextToBytes(text: string): Uint8Array {
  const comma = text.indexOf(',');
  const payload = comma < 0 ? text : text.slice(comma + 1).split(',')[0];
  const binary = atob(payload);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/** Bytes a Base64 text decodes to, from its length alone. */
export function estimateBase64DecodedLength(text: string): number {
  let length = Math.floor((text.length * 3) / 4);
  if (text.endsWith('==')) length -= 2;
  else if (text.endsWith('=')) length -= 1;
  return Math.max(0, length);
}
