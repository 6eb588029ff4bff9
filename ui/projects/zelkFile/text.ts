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

/** Bytes a Base64 text decodes to, from its length alone. */
export function estimateBase64DecodedLength(text: string): number {
  let length = Math.floor((text.length * 3) / 4);
  if (text.endsWith('==')) length -= 2;
  else if (text.endsWith('=')) length -= 1;
  return Math.max(0, length);
}
