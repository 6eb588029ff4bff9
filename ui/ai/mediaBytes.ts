// The one place the generation clients read the bytes behind a media reference. The app's full
// reader can be installed with `setMediaBytesReader`; until then the default below reads the
// forms the clients meet.
import { invoke, isDesktopShell } from '../shell';
import { shellFetch } from '../shell/http';
import { readProjectAsset } from '../projects/projectFiles';
import { dataUrlToBytes } from '../projects/storagePaths';
import { DELAYS } from '../foundation/clock';
import { timeoutSignal } from './transport/relayFetch';

export type MediaBytesReader = (reference: string, projectId?: string) => Promise<Uint8Array>;

export const MEDIA_BYTES_TEXTS = {
  missingProject: '缺少项目标识，无法读取本地素材',
  unreadable: '当前素材无法访问',
  remoteStatus: '下载服务返回 ',
} as const;

const ASSET_PROTOCOL_PREFIX = 'asset://localhost/';

/** The absolute path behind an asset-protocol address (whose path is one percent-encoded component). */
export function assetProtocolPath(address: string): string {
  const path = decodeURIComponent(address.slice(ASSET_PROTOCOL_PREFIX.length));
  return path.startsWith('/') ? path : `/${path}`;
}

async function readExternalFile(path: string): Promise<Uint8Array> {
  const answer = await invoke<Uint8Array | number[]>('read_external_file', { path });
  return answer instanceof Uint8Array ? answer : Uint8Array.from(answer);
}

async function readRemote(url: string): Promise<Uint8Array> {
  const init = { signal: timeoutSignal(DELAYS.referenceFetch) };
  const response = isDesktopShell() ? await shellFetch(url, init) : await fetch(url, init);
  if (!response.ok) throw new Error(`${MEDIA_BYTES_TEXTS.remoteStatus}${response.status}`);
  return new Uint8Array(await response.arrayBuffer());
}

/**
 * `data:`, http(s), project `assets/…`, and on the desktop absolute paths and asset-protocol
 * addresses, read by their path (the page's connect policy has no `asset:`).
 */
export const defaultMediaBytesReader: MediaBytesReader = async (reference, projectId) => {
  const value = reference.trim();
  if (value.startsWith('data:')) return dataUrlToBytes(value);
  if (/^https?:\/\//i.test(value)) return readRemote(value);
  if (value.startsWith('assets/')) {
    if (!projectId) throw new Error(MEDIA_BYTES_TEXTS.missingProject);
    return readProjectAsset(projectId, value);
  }
  if (isDesktopShell()) {
    if (value.startsWith(ASSET_PROTOCOL_PREFIX)) return readExternalFile(assetProtocolPath(value));
    if (value.startsWith('/')) return readExternalFile(value);
  }
  throw new Error(MEDIA_BYTES_TEXTS.unreadable);
};

let reader: MediaBytesReader = defaultMediaBytesReader;

/** Installs the app's media reader; `null` restores the default. */
export function setMediaBytesReader(next: MediaBytesReader | null): void {
  reader = next ?? defaultMediaBytesReader;
}

export function readMediaBytes(reference: string, projectId?: string): Promise<Uint8Array> {
  return reader(reference, projectId);
}
