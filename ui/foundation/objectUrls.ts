// The one owner of object URLs. It remembers the Blob behind every address it made, so readers take
// the bytes from there: the page's security policy lets no `fetch` read a `blob:` address.
import { clock, DELAYS } from './clock';

const blobsByUrl = new Map<string, Blob>();

export function createMediaObjectUrl(blob: Blob): string {
  const url = URL.createObjectURL(blob);
  blobsByUrl.set(url, blob);
  return url;
}

/** Revokes an address made here; other strings are ignored. */
export function revokeMediaObjectUrl(url: string): void {
  if (!blobsByUrl.delete(url)) return;
  URL.revokeObjectURL(url);
}

/** The Blob behind a live address made here, or null for an unknown or revoked one. */
export function blobForObjectUrl(url: string): Blob | null {
  return blobsByUrl.get(url) ?? null;
}

/**
 * Offers a Blob as a download through a hidden link. The address stays alive for a while after the
 * click: released at once, the browser may not have started reading it yet.
 */
export function downloadBlob(blob: Blob, fileName: string): void {
  const url = createMediaObjectUrl(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.rel = 'noopener noreferrer';
  link.style.display = 'none';
  document.body.appendChild(link);
  try {
    link.click();
  } finally {
    link.remove();
    clock().setTimeout(() => revokeMediaObjectUrl(url), DELAYS.downloadUrlRelease);
  }
}
