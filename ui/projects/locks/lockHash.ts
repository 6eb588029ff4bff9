// Password proofs of project locks: PBKDF2 with HMAC-SHA-256 over the trimmed password's UTF-8 bytes.
// The stored hash names its function and cost, so verification follows whatever an entry was made with.

export const LOCK_HASH_ALGORITHM = 'pbkdf2-sha256';
/** Work factor for PBKDF2-HMAC-SHA-256 as current password-storage guidance gives it. */
export const LOCK_HASH_ITERATIONS = 600_000;
export const LOCK_SALT_BYTES = 16;
const DERIVED_BITS = 256;

// Every Unicode white space (U+0085 too, which String.trim keeps) as the host trims, and the
// byte-order mark String.trim removed, so passwords set before still verify.
const EDGE_WHITE_SPACE = /^[\p{White_Space}\ufeff]+|[\p{White_Space}\ufeff]+$/gu;

/** The password an entry proves: leading and trailing white space and line ends removed. */
export const trimLockPassword = (password: string) => password.replace(EDGE_WHITE_SPACE, '');

function toBase64(bytes: Uint8Array): string {
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary);
}

function fromBase64(text: string): Uint8Array | null {
  try {
    const binary = atob(text);
    return Uint8Array.from(binary, (char) => char.charCodeAt(0));
  } catch {
    return null;
  }
}

export function createLockSalt(): string {
  return toBase64(crypto.getRandomValues(new Uint8Array(LOCK_SALT_BYTES)));
}

async function derive(password: string, salt: Uint8Array, iterations: number): Promise<Uint8Array> {
  const key = await crypto.subtle.importKey('raw', new TextEncoder().encode(password), 'PBKDF2', false, ['deriveBits']);
  const bits = await crypto.subtle.deriveBits(
    { name: 'PBKDF2', hash: 'SHA-256', salt: salt as BufferSource, iterations },
    key,
    DERIVED_BITS,
  );
  return new Uint8Array(bits);
}

/** "pbkdf2-sha256$<iterations>$<base64 digest>" of the trimmed password with the given salt. */
export async function hashLockPassword(
  password: string,
  salt: string,
  iterations: number = LOCK_HASH_ITERATIONS,
): Promise<string> {
  const saltBytes = fromBase64(salt);
  if (!saltBytes) throw new Error('invalid lock salt');
  const digest = await derive(trimLockPassword(password), saltBytes, iterations);
  return `${LOCK_HASH_ALGORITHM}$${iterations}$${toBase64(digest)}`;
}

/** Compares without stopping at the first differing byte. */
function sameBytes(a: Uint8Array, b: Uint8Array): boolean {
  if (a.length !== b.length) return false;
  let difference = 0;
  for (let i = 0; i < a.length; i += 1) difference |= a[i] ^ b[i];
  return difference === 0;
}

/** Whether the trimmed input is the password behind the stored hash; malformed entries never match. */
export async function verifyLockPassword(input: string, salt: string, storedHash: string): Promise<boolean> {
  const [algorithm, iterationText, digestText, ...rest] = storedHash.split('$');
  const iterations = Number(iterationText);
  const saltBytes = fromBase64(salt);
  const expected = digestText === undefined ? null : fromBase64(digestText);
  if (algorithm !== LOCK_HASH_ALGORITHM || rest.length > 0 || !Number.isSafeInteger(iterations) || iterations < 1) {
    return false;
  }
  if (!saltBytes || !expected || saltBytes.length === 0) return false;
  return sameBytes(await derive(trimLockPassword(input), saltBytes, iterations), expected);
}
