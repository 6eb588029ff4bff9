// Reference media of generation requests: reading their bytes and uploading them to the cloud.
import { DELAYS } from '../foundation/clock';
import { cloudRequest } from '../foundation/cloud';
import { shellFetch } from '../shell/http';
import { dataUrlMediaType } from '../projects/storagePaths';
import { referenceByteLimit, type ReferenceKind } from './capabilities/video';
import { readMediaBytes } from './mediaBytes';
import { field, nonBlank, toFiniteNumber } from './readers/values';
import { timeoutSignal } from './transport/relayFetch';

export type ReferenceRole = 'reference' | 'first_frame' | 'last_frame';

/** One reference medium handed to a generation. */
export interface ReferenceMedia {
  type: ReferenceKind;
  /** What the node shows. */
  url: string;
  role?: ReferenceRole;
  name?: string;
  /** The node's stored media reference, read for the original bytes. */
  sourceContent?: string;
  projectId?: string;
  mimeType?: string;
  /** Set after an upload. */
  bytes?: number;
  /** The node the reference came from (request previews). */
  sourceNodeId?: string;
}

export const REFERENCE_TEXTS = {
  imageReadFailed: '读取参考图片失败：',
  imageUnreadable: '当前素材无法访问',
  unsupported: '当前模型不支持此类参考素材。',
  kindMismatch: '参考素材类型与节点类型不一致。',
  missingUploadUrl: '失败：接口没有返回参考素材地址。',
  sourceFallbackWarning: 'Unable to read original video reference content, falling back to its preview URL:',
} as const;

const KIND_WORDS: Readonly<Record<ReferenceKind, string>> = { image: '图片', video: '视频', audio: '音频' };
const DEFAULT_MIME: Readonly<Record<ReferenceKind, string>> = {
  image: 'image/png',
  video: 'video/mp4',
  audio: 'audio/mpeg',
};
const MiB = 1_048_576;

export const REFERENCES_PATH = '/api/ai/media/references';
const IMAGE_UPLOAD_LABEL = '上传临时参考图片';
const MEDIA_UPLOAD_LABEL = '上传临时参考素材';

/**
 * A trusted-asset id (`asset://<id>`) is known to the cloud; `asset://localhost/…` is local media
 * of the asset protocol and is not.
 */
export function isTrustedAssetReference(value: string): boolean {
  return value.startsWith('asset://') && !value.startsWith('asset://localhost/');
}

const IMAGE_EXTENSION_TYPES: ReadonlyArray<[RegExp, string]> = [
  [/\.(jpe?g)$/, 'image/jpeg'],
  [/\.webp$/, 'image/webp'],
  [/\.gif$/, 'image/gif'],
  [/\.avif$/, 'image/avif'],
  [/\.svg$/, 'image/svg+xml'],
];

export function imageMimeTypeFromName(blob: Blob, reference: string): string {
  if (blob.type.startsWith('image/')) return blob.type;
  const name = reference.toLowerCase().split(/[?#]/)[0];
  return IMAGE_EXTENSION_TYPES.find(([pattern]) => pattern.test(name))?.[1] ?? 'image/png';
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : '');

/** The image's bytes as a blob of its image type. */
export async function readReferenceImageBlob(reference: string, projectId?: string): Promise<Blob> {
  let bytes: Uint8Array;
  try {
    bytes = await readMediaBytes(reference, projectId);
  } catch (error) {
    throw new Error(`${REFERENCE_TEXTS.imageReadFailed}${messageOf(error) || REFERENCE_TEXTS.imageUnreadable}`, {
      cause: error,
    });
  }
  const declared = reference.startsWith('data:') ? dataUrlMediaType(reference).mime : '';
  const raw = new Blob([bytes as BlobPart], { type: declared });
  return new Blob([bytes as BlobPart], { type: imageMimeTypeFromName(raw, reference) });
}

function fileHeaders(contentType: string, model: string, kind: string, role: string, name: string) {
  return {
    'Content-Type': contentType,
    'X-Zelk-Model': model,
    'X-Zelk-Media-Kind': kind,
    'X-Zelk-Media-Role': role,
    'X-Zelk-File-Name': encodeURIComponent(name),
  };
}

function uploadedUrl(answer: unknown, label: string): string {
  const url = nonBlank(field(answer, 'url'));
  if (!url) throw new Error(`${label}${REFERENCE_TEXTS.missingUploadUrl}`);
  return url;
}

/** Uploads each image in turn for a cloud edit; the temporary URLs come back in order. */
export async function uploadReferenceImages(
  requestModel: string,
  references: readonly string[],
  projectId?: string,
): Promise<string[]> {
  const urls: string[] = [];
  for (const [index, reference] of references.entries()) {
    const blob = await readReferenceImageBlob(reference, projectId);
    const answer = await cloudRequest(
      REFERENCES_PATH,
      {
        method: 'POST',
        body: blob,
        headers: fileHeaders(blob.type, requestModel, 'image', 'reference', `reference-${index + 1}`),
        signal: timeoutSignal(DELAYS.referenceUpload),
      },
      IMAGE_UPLOAD_LABEL,
    );
    urls.push(uploadedUrl(answer, IMAGE_UPLOAD_LABEL));
  }
  return urls;
}

/** The blob of one reference: its original content when readable, else its shown URL. */
export async function readReferenceBlob(reference: ReferenceMedia): Promise<Blob> {
  const kind = KIND_WORDS[reference.type];
  if (reference.sourceContent) {
    try {
      const bytes = await readMediaBytes(reference.sourceContent, reference.projectId);
      return new Blob([bytes as BlobPart], { type: reference.mimeType || DEFAULT_MIME[reference.type] });
    } catch (error) {
      console.warn(REFERENCE_TEXTS.sourceFallbackWarning, error);
    }
  }
  const blob = await readShownUrl(reference, kind);
  if (!blob.type.startsWith(`${reference.type}/`)) throw new Error(REFERENCE_TEXTS.kindMismatch);
  return blob;
}

/** http(s) through the page, then the host; local addresses through the media reader, never fetch. */
async function readShownUrl(reference: ReferenceMedia, kind: string): Promise<Blob> {
  const rereadText = `读取${kind}参考失败，请重新导入该素材。`;
  if (!/^https?:\/\//i.test(reference.url)) {
    try {
      const bytes = await readMediaBytes(reference.url, reference.projectId);
      const declared = reference.url.startsWith('data:') ? dataUrlMediaType(reference.url).mime : '';
      return new Blob([bytes as BlobPart], {
        type: declared || reference.mimeType || DEFAULT_MIME[reference.type],
      });
    } catch {
      throw new Error(rereadText);
    }
  }
  let response: Response;
  try {
    response = await fetch(reference.url, { signal: timeoutSignal(DELAYS.referenceFetch) });
  } catch {
    try {
      response = await shellFetch(reference.url, { signal: timeoutSignal(DELAYS.referenceFetch) });
    } catch {
      throw new Error(rereadText);
    }
  }
  if (!response.ok) throw new Error(`读取${kind}参考失败。`);
  return response.blob();
}

/** Cloud video references: public and trusted addresses pass, local media is uploaded within its size limit. */
export async function uploadCloudReferences(
  requestModel: string,
  references: readonly ReferenceMedia[],
): Promise<ReferenceMedia[]> {
  const prepared: ReferenceMedia[] = [];
  for (const [index, reference] of references.entries()) {
    const role = reference.role ?? 'reference';
    if (/^https:\/\//i.test(reference.url) || isTrustedAssetReference(reference.url)) {
      prepared.push({ type: reference.type, url: reference.url, role, ...nameOf(reference) });
      continue;
    }
    const blob = await readReferenceBlob(reference);
    const limit = referenceByteLimit(requestModel, reference.type);
    if (limit === 0) throw new Error(REFERENCE_TEXTS.unsupported);
    if (blob.size > limit) {
      throw new Error(`${KIND_WORDS[reference.type]}参考单个不能超过 ${Math.round(limit / MiB)}MB。`);
    }
    const answer = await cloudRequest(
      REFERENCES_PATH,
      {
        method: 'POST',
        body: blob,
        headers: fileHeaders(
          blob.type || `${reference.type}/octet-stream`,
          requestModel,
          reference.type,
          role,
          reference.name || `reference-${index + 1}`,
        ),
        signal: timeoutSignal(DELAYS.referenceUpload),
      },
      MEDIA_UPLOAD_LABEL,
    );
    const answeredType = field(answer, 'type');
    const item: ReferenceMedia = {
      type:
        answeredType === 'image' || answeredType === 'video' || answeredType === 'audio'
          ? answeredType
          : reference.type,
      url: uploadedUrl(answer, MEDIA_UPLOAD_LABEL),
      role: (nonBlank(field(answer, 'role')) as ReferenceRole | undefined) ?? role,
      ...nameOf(reference),
    };
    const bytes = toFiniteNumber(field(answer, 'sizeBytes'));
    if (bytes !== undefined) item.bytes = bytes;
    const mimeType = nonBlank(field(answer, 'mimeType'));
    if (mimeType) item.mimeType = mimeType;
    prepared.push(item);
  }
  return prepared;
}

const nameOf = (reference: ReferenceMedia) => (reference.name ? { name: reference.name } : {});
