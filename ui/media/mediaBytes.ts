// The bytes behind a media reference, whatever its form, in both settings.
import { isProjectFolderId, normalizeProjectAssetPath, dataUrlToBytes } from '../projects/storagePaths';
import { readProjectAsset } from '../projects/projectFiles';
import { resolveProjectDirectory } from '../projects/storageLocation';
import { invoke, isDesktopShell } from '../shell';
import { shellFetch } from '../shell/http';
import { getBrowserMediaBlob } from './browserMediaStore';
import {
  ASSET_PROTOCOL_PREFIX,
  BROWSER_MEDIA_PREFIX,
  PROJECT_ASSET_PREFIX,
  SHELL_PAGE_PREFIX,
  isAbsoluteLocalPath,
} from './mediaReferences';
import {
  downloadRemoteMediaCached,
  readResponseBlob,
  requestMediaThroughProxy,
  type MediaDownloadOptions,
} from './remoteMedia';
import { blobForObjectUrl } from '../foundation/objectUrls';

export type { MediaProgress } from './remoteMedia';
export type MediaReadOptions = MediaDownloadOptions;

export const MEDIA_READ_MESSAGES = {
  invalidDataUrl: '无效的图片数据',
  browserMediaMissing: '本地素材已失效，请重新上传',
  missingProjectId: '缺少项目标识，无法读取本地素材',
  invalidAssetPath: '不是有效的项目素材路径',
  localReadFailed: '读取本地媒体失败：',
  unsupportedAddress: '读取本地媒体失败：不支持的地址',
  downloadStatus: '下载服务返回',
  encodeFailed: '无法读取图片数据',
} as const;

// an optional type with parameters, an optional ";base64", a comma and a payload that may span lines
const DATA_URL = /^data:[^,]*,[\s\S]*$/i;
const HAS_SCHEME = /^[a-z][a-z0-9+.-]*:/i;
const isRemoteAddress = (reference: string) => reference.startsWith('http://') || reference.startsWith('https://');
const blobBytes = async (blob: Blob) => new Uint8Array(await blob.arrayBuffer());

function readDataUrl(reference: string): Uint8Array {
  if (!DATA_URL.test(reference)) throw new Error(MEDIA_READ_MESSAGES.invalidDataUrl);
  try {
    return dataUrlToBytes(reference);
  } catch (error) {
    throw new Error(MEDIA_READ_MESSAGES.invalidDataUrl, { cause: error });
  }
}

/**
 * "assets/…" without "..", "." or a backslash, and without an absolute part inside (an empty
 * component, as in "assets//etc", or a drive letter).
 */
export function isSafeProjectAssetReference(reference: string): boolean {
  if (!reference.startsWith(PROJECT_ASSET_PREFIX) || normalizeProjectAssetPath(reference) === null) return false;
  return reference.split('/').every((part) => part !== '' && !/^[A-Za-z]:$/.test(part));
}

function readAsset(reference: string, projectId: string): Promise<Uint8Array> {
  if (!projectId) throw new Error(MEDIA_READ_MESSAGES.missingProjectId);
  if (!isSafeProjectAssetReference(reference)) throw new Error(MEDIA_READ_MESSAGES.invalidAssetPath);
  return readProjectAsset(projectId, reference);
}

/** A local file outside the project, through the host's reader (its answer: bytes or a list of byte values). */
export async function readExternalFile(path: string): Promise<Uint8Array> {
  const answer = await invoke<unknown>('read_external_file', { path });
  if (answer instanceof Uint8Array) return answer;
  if (Array.isArray(answer)) return Uint8Array.from(answer as number[]);
  throw new Error(`${MEDIA_READ_MESSAGES.localReadFailed}${String(answer)}`);
}

/** An asset-protocol address goes back to its path: inside the project through its reader, else as a file. */
async function readAssetProtocolAddress(url: string, projectId: string): Promise<Uint8Array> {
  let path: string;
  try {
    path = decodeURIComponent(url.slice(ASSET_PROTOCOL_PREFIX.length).split(/[?#]/)[0]);
  } catch (error) {
    throw new Error(MEDIA_READ_MESSAGES.unsupportedAddress, { cause: error });
  }
  const folder = isProjectFolderId(projectId) ? resolveProjectDirectory(projectId) : null;
  if (folder !== null && path.startsWith(`${folder}/`)) {
    const relative = path.slice(folder.length + 1);
    if (isSafeProjectAssetReference(relative)) return readProjectAsset(projectId, relative);
  }
  return readExternalFile(path);
}

async function fetchLocalAddress(url: string): Promise<Uint8Array> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${MEDIA_READ_MESSAGES.localReadFailed}${response.status}`);
  return new Uint8Array(await response.arrayBuffer());
}

/** Bytes of an address that is neither remote nor a stored form. */
async function readLocalAddress(reference: string, projectId: string): Promise<Uint8Array> {
  if (reference.startsWith('blob:')) {
    // the policy lets no fetch read blob: addresses; the Blob is still held behind the address
    const blob = blobForObjectUrl(reference);
    if (!blob) throw new Error(MEDIA_READ_MESSAGES.browserMediaMissing);
    return blobBytes(blob);
  }
  if (!isDesktopShell()) return fetchLocalAddress(reference);
  if (reference.startsWith(ASSET_PROTOCOL_PREFIX)) return readAssetProtocolAddress(reference, projectId);
  if (reference.startsWith(SHELL_PAGE_PREFIX) || !HAS_SCHEME.test(reference)) return fetchLocalAddress(reference);
  throw new Error(MEDIA_READ_MESSAGES.unsupportedAddress);
}

export async function readMediaBytes(
  reference: string,
  projectId: string,
  options: MediaReadOptions = {},
): Promise<Uint8Array> {
  if (reference.startsWith('data:')) return readDataUrl(reference);
  if (reference.startsWith(BROWSER_MEDIA_PREFIX)) {
    const blob = await getBrowserMediaBlob(reference);
    if (!blob) throw new Error(MEDIA_READ_MESSAGES.browserMediaMissing);
    return blobBytes(blob);
  }
  if (reference.startsWith(PROJECT_ASSET_PREFIX)) return readAsset(reference, projectId);
  if (isDesktopShell() && isAbsoluteLocalPath(reference)) return readExternalFile(reference);
  if (!isRemoteAddress(reference)) return readLocalAddress(reference, projectId);
  return fetchRemoteMediaBytes(reference, options);
}

/**
 * Remote media as a Blob of its answered type. On the desktop the host's HTTP client asks the
 * address itself first (no cloud authorisation travels there), and any failure of that goes to the
 * cloud download proxy; in a browser, the cached download.
 */
export async function fetchRemoteMediaBlob(url: string, options: MediaReadOptions = {}): Promise<Blob> {
  if (!isDesktopShell()) return downloadRemoteMediaCached(url, options);
  try {
    const response = await shellFetch(url);
    if (response.ok) return await readResponseBlob(response, options.onProgress);
    void response.body?.cancel().catch(() => undefined);
  } catch {
    // silent: the proxy is asked next
  }
  const response = await requestMediaThroughProxy(url);
  if (!response.ok) {
    void response.body?.cancel().catch(() => undefined);
    throw new Error(`${MEDIA_READ_MESSAGES.downloadStatus} ${response.status}`);
  }
  return readResponseBlob(response, options.onProgress);
}

export async function fetchRemoteMediaBytes(url: string, options: MediaReadOptions = {}): Promise<Uint8Array> {
  return blobBytes(await fetchRemoteMediaBlob(url, options));
}

function encodeDataUrl(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () =>
      typeof reader.result === 'string' ? resolve(reader.result) : reject(new Error(MEDIA_READ_MESSAGES.encodeFailed));
    reader.onerror = () => reject(new Error(MEDIA_READ_MESSAGES.encodeFailed, { cause: reader.error }));
    reader.readAsDataURL(blob);
  });
}

/** A data URL of the media; a "data:" reference comes back unchanged. */
export async function readMediaAsDataUrl(reference: string, mimeType = 'image/png'): Promise<string> {
  if (reference.startsWith('data:')) return reference;
  const bytes = await readMediaBytes(reference, '');
  return encodeDataUrl(new Blob([bytes as BlobPart], { type: mimeType }));
}
