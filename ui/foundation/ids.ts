// Generated ids: a prefix, a millisecond time and a random base-36 suffix of guaranteed length.
import { now } from './clock';

export type RandomSource = () => number;

let random: RandomSource = Math.random;

/** Installs a random source (tests); `null` restores Math.random. */
export function setRandomSource(next: RandomSource | null): void {
  random = next ?? Math.random;
}

/** `length` random base-36 characters; always exactly that many, whatever the random source gives. */
export function randomBase36(length: number): string {
  let out = '';
  while (out.length < length) {
    const value = random();
    const digits = Number.isFinite(value) && value > 0 && value < 1 ? value.toString(36).slice(2) : '';
    out += digits.length > 0 ? digits : '0';
  }
  return out.slice(0, length);
}

/** e.g. timestampId('asset_', 4) → "asset_1765800000000_k3x9". */
export function timestampId(prefix: string, suffixLength: number, separator = '_'): string {
  return `${prefix}${now()}${separator}${randomBase36(suffixLength)}`;
}

/** A random UUID where the platform has one, else undefined (callers pick their fallback form). */
export function randomUuid(): string | undefined {
  const crypto = globalThis.crypto as Crypto | undefined;
  return typeof crypto?.randomUUID === 'function' ? crypto.randomUUID() : undefined;
}
