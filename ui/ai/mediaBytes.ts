// The one place the generation clients read the bytes behind a media reference: the app's media
// reader by default, replaceable so client tests need no media store or host.
import { readMediaBytes as readAppMediaBytes } from '../media/mediaBytes';

export type MediaBytesReader = (reference: string, projectId?: string) => Promise<Uint8Array>;

export const defaultMediaBytesReader: MediaBytesReader = (reference, projectId) =>
  readAppMediaBytes(reference.trim(), projectId ?? '');

let reader: MediaBytesReader = defaultMediaBytesReader;

/** Installs another media reader; `null` restores the app's. */
export function setMediaBytesReader(next: MediaBytesReader | null): void {
  reader = next ?? defaultMediaBytesReader;
}

export function readMediaBytes(reference: string, projectId?: string): Promise<Uint8Array> {
  return reader(reference, projectId);
}
