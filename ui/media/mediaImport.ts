// The one import of media into a node: a file, a dropped path or existing content becomes a stored
// reference that is proven to render and measured to a node size. It stores into the project it
// was given; callers drop results that arrive after the current project changed.
import { uploadCloudAsset } from '../foundation/cloud';
import { timestampId } from '../foundation/ids';
import { storeProjectAsset, storeProjectAssetFromPath } from '../projects/projectFiles';
import { convertFileSrc, isDesktopShell } from '../shell';
import { getBrowserMediaObjectUrl, putBrowserMedia } from './browserMediaStore';
import { readExternalFile } from './mediaBytes';
import type { ImportedMedia, MediaImportOptions, MediaImportSource, RenderProbeResult } from './importedMedia';
import { MEDIA_IMPORT_MESSAGES, MediaImportError, toMediaImportError } from './mediaImportErrors';
import { detectMediaKind, guessMimeFromFileName, isMediaKind, type MediaKind } from './mediaKinds';
import { defaultMediaSize, measureWithRetries, probeMediaRender } from './mediaProbe';
import { PROJECT_ASSET_PREFIX, isBrowserMediaRef, tryResolveNodeContent } from './mediaReferences';
import { createMediaObjectUrl, revokeMediaObjectUrl } from '../foundation/objectUrls';

export type { ImportedMedia, MediaImportOptions, MediaImportSource } from './importedMedia';

const ASSET_STEM_SUFFIX_LENGTH = 6;
const UNTITLED = 'untitled';

/** What a source gives before the common render proof and measuring. */
interface PreparedImport {
  name: string;
  mimeType: string;
  type: MediaKind;
  stored: string;
  preview: string | null;
  /** The preview is an object URL this import made (released when it goes unused). */
  ownsPreview: boolean;
  persisted: boolean;
  sizeBytes?: number;
}

const withName = (text: string, name: string) => `${text} ${name}`;

function tryObjectUrl(blob: Blob): string | null {
  try {
    return createMediaObjectUrl(blob);
  } catch {
    return null;
  }
}

function requireKind(type: unknown, name: string, mimeType: string): MediaKind {
  if (isMediaKind(type)) return type;
  throw new MediaImportError(
    'unsupported-media',
    withName(MEDIA_IMPORT_MESSAGES.unsupported, name || mimeType || MEDIA_IMPORT_MESSAGES.unknownFile),
  );
}

function describeFile(file: File) {
  const name = file.name || UNTITLED;
  const mimeType = guessMimeFromFileName(name, file.type);
  return { name, mimeType, type: requireKind(detectMediaKind(name, mimeType), name, mimeType) };
}

/** Something to show at once while the real import runs; nothing is stored or probed. */
export function createLocalPreviewMedia(file: File): ImportedMedia {
  const { name, mimeType, type } = describeFile(file);
  const url = tryObjectUrl(file);
  if (url === null)
    throw new MediaImportError('source-read-failed', withName(MEDIA_IMPORT_MESSAGES.createPreviewFailed, name));
  return {
    type,
    relativePath: url,
    resolvedUrl: url,
    previewUrl: url,
    renderProbe: 'preview',
    persisted: false,
    mimeType,
    name,
    sizeBytes: file.size,
    ...defaultMediaSize(type),
    previewStatus: 'ready',
  };
}

async function keepInBrowserStore(blob: Blob, name: string, mimeType: string, failureText: string) {
  try {
    return await putBrowserMedia(blob, name, mimeType);
  } catch (error) {
    throw toMediaImportError(error, 'asset-write-failed', withName(failureText, name));
  }
}

async function prepareDesktopFile(projectId: string, file: File): Promise<PreparedImport> {
  const { name, mimeType, type } = describeFile(file);
  let bytes: Uint8Array;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch (error) {
    throw new MediaImportError('source-read-failed', withName(MEDIA_IMPORT_MESSAGES.readFailed, name), {
      cause: error,
    });
  }
  const preview = tryObjectUrl(file);
  const base = { name, mimeType, type, preview, ownsPreview: true, persisted: true, sizeBytes: file.size };
  try {
    const stem = timestampId('import_', ASSET_STEM_SUFFIX_LENGTH);
    return { ...base, stored: String(await storeProjectAsset(projectId, stem, bytes, mimeType)) };
  } catch (error) {
    if (preview === null)
      throw toMediaImportError(error, 'asset-write-failed', withName(MEDIA_IMPORT_MESSAGES.writeFailed, name));
    const stored = await keepInBrowserStore(file, name, mimeType, MEDIA_IMPORT_MESSAGES.writeFailed);
    return { ...base, stored };
  }
}

async function prepareBrowserFile(projectId: string, file: File, localFirst: boolean): Promise<PreparedImport> {
  const { name, mimeType, type } = describeFile(file);
  let preview: string | null = null;
  let ownsPreview = false;
  let localCopy: string | null = null;
  if (localFirst) {
    preview = tryObjectUrl(file);
    ownsPreview = preview !== null;
    localCopy = await putBrowserMedia(file, name, mimeType).catch(() => null);
  }
  const keptNowhere = (cause: unknown) => {
    if (ownsPreview && preview) revokeMediaObjectUrl(preview);
    return new MediaImportError('source-read-failed', withName(MEDIA_IMPORT_MESSAGES.persistPreviewFailed, name), {
      cause,
    });
  };
  let cloudAddress: string | null = null;
  try {
    const answer = await uploadCloudAsset(projectId, file, name);
    cloudAddress = typeof answer?.url === 'string' && answer.url !== '' ? answer.url : null;
  } catch (error) {
    if (localCopy === null) throw keptNowhere(error);
    console.warn(MEDIA_IMPORT_MESSAGES.cloudUploadFailed, error);
  }
  let stored = cloudAddress ?? localCopy;
  if (stored === null) {
    // a fresh record only when the upload answered without an address
    try {
      stored = await putBrowserMedia(file, name, mimeType);
    } catch (error) {
      throw keptNowhere(error);
    }
  }
  if (preview === null && cloudAddress !== null) preview = cloudAddress;
  if (preview === null) {
    preview = tryObjectUrl(file);
    ownsPreview = preview !== null;
  }
  return { name, mimeType, type, stored, preview, ownsPreview, persisted: true, sizeBytes: file.size };
}

function fileNameOfPath(path: string): string {
  const segments = path.split(/[\\/]/);
  return segments[segments.length - 1] || UNTITLED;
}

/**
 * A dropped path is copied into the project by the host, and the stored copy itself is probed.
 * Only when the copy fails are the bytes read, into the browser media store; an unreadable path
 * stays the reference, shown through the asset protocol.
 */
async function preparePath(projectId: string, path: string): Promise<PreparedImport> {
  const name = fileNameOfPath(path);
  const mimeType = guessMimeFromFileName(name);
  const type = requireKind(detectMediaKind(name, mimeType), name, mimeType);
  const base = { name, mimeType, type };
  try {
    const stem = timestampId('drop_', ASSET_STEM_SUFFIX_LENGTH);
    const copy = await storeProjectAssetFromPath(projectId, stem, path, mimeType);
    return {
      ...base,
      stored: copy.relativePath,
      preview: null,
      ownsPreview: false,
      persisted: true,
      sizeBytes: copy.sizeBytes,
    };
  } catch (copyError) {
    console.warn(withName(MEDIA_IMPORT_MESSAGES.writeDroppedFailed, name), copyError);
  }
  let bytes: Uint8Array;
  try {
    bytes = await readExternalFile(path);
  } catch (readError) {
    console.warn(withName(MEDIA_IMPORT_MESSAGES.readDroppedFailed, name), readError);
    return { ...base, stored: path, preview: convertFileSrc(path), ownsPreview: false, persisted: false };
  }
  const blob = new Blob([bytes as BlobPart], { type: mimeType });
  const preview = tryObjectUrl(blob);
  const stored = await keepInBrowserStore(blob, name, mimeType, MEDIA_IMPORT_MESSAGES.writeDroppedFailed).catch(
    (error: unknown) => {
      if (preview) revokeMediaObjectUrl(preview);
      throw error;
    },
  );
  return { ...base, stored, preview, ownsPreview: preview !== null, persisted: true, sizeBytes: bytes.length };
}

async function prepareContent(source: Extract<MediaImportSource, { kind: 'content' }>): Promise<PreparedImport> {
  const name = source.name ?? '';
  const mimeType = guessMimeFromFileName(name, source.mimeType ?? '');
  const type = requireKind(source.type ?? detectMediaKind(name, mimeType), name, mimeType);
  let preview = source.previewUrl || null;
  let ownsPreview = false;
  if (preview === null && isBrowserMediaRef(source.content)) {
    preview = await getBrowserMediaObjectUrl(source.content).catch(() => null);
    ownsPreview = preview !== null;
  }
  return { name, mimeType, type, stored: source.content, preview, ownsPreview, persisted: false };
}

function prepare(projectId: string, source: MediaImportSource, options: MediaImportOptions) {
  switch (source.kind) {
    case 'file':
      return isDesktopShell()
        ? prepareDesktopFile(projectId, source.file)
        : prepareBrowserFile(projectId, source.file, options.localFirst === true);
    case 'path':
      return preparePath(projectId, source.path);
    case 'content':
      return prepareContent(source);
  }
}

/** Which address renders: the preview first when it differs, else the display address. */
async function proveRender(
  prepared: PreparedImport,
  display: string,
): Promise<{ url: string; probe: RenderProbeResult }> {
  const { preview, type, name } = prepared;
  const renderFailed = (cause: unknown) =>
    new MediaImportError('asset-resolve-failed', withName(MEDIA_IMPORT_MESSAGES.renderFailed, name), { cause });
  if (preview && preview !== display) {
    try {
      await probeMediaRender(preview, type);
      return { url: preview, probe: 'preview' };
    } catch (previewError) {
      try {
        await probeMediaRender(display, type);
        return { url: display, probe: 'disk' };
      } catch {
        throw renderFailed(previewError);
      }
    }
  }
  try {
    await probeMediaRender(display, type);
  } catch (error) {
    throw renderFailed(error);
  }
  return { url: display, probe: 'disk' };
}

export async function importMedia(
  projectId: string,
  source: MediaImportSource,
  options: MediaImportOptions = {},
): Promise<ImportedMedia> {
  const prepared = await prepare(projectId, source, options);
  const { name, type, stored, preview } = prepared;
  const releaseUnused = (used: string | null) => {
    if (prepared.ownsPreview && preview && preview !== used) revokeMediaObjectUrl(preview);
  };
  let rendered: { url: string; probe: RenderProbeResult };
  let display: string;
  try {
    const address = isBrowserMediaRef(stored) && preview ? preview : tryResolveNodeContent(projectId, stored);
    if (!address)
      throw new MediaImportError('asset-resolve-failed', withName(MEDIA_IMPORT_MESSAGES.resolveFailed, name));
    display = address;
    rendered = await proveRender(prepared, display);
  } catch (error) {
    releaseUnused(null);
    throw error;
  }
  releaseUnused(rendered.url);
  const persisted = prepared.persisted || stored.startsWith(PROJECT_ASSET_PREFIX) || isBrowserMediaRef(stored);
  const common = {
    type,
    relativePath: stored,
    resolvedUrl: display,
    previewUrl: rendered.probe === 'preview' ? rendered.url : null,
    renderProbe: rendered.probe,
    persisted,
    mimeType: prepared.mimeType,
    name,
    ...(prepared.sizeBytes === undefined ? {} : { sizeBytes: prepared.sizeBytes }),
  };
  try {
    const measured = await measureWithRetries(rendered.url, type, stored.startsWith(PROJECT_ASSET_PREFIX));
    return { ...common, ...measured, previewStatus: 'ready' };
  } catch (error) {
    const fallback = new MediaImportError(
      'asset-metadata-failed',
      withName(MEDIA_IMPORT_MESSAGES.metadataFailed, name),
      {
        cause: error,
      },
    );
    console.warn(MEDIA_IMPORT_MESSAGES.metadataFallback, fallback);
    return { ...common, ...defaultMediaSize(type), previewStatus: 'degraded' };
  }
}
