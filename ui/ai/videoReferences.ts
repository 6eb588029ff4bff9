// Reference media of a video request: the model's limits, and what each relay protocol can read.
import { bytesToBase64 } from '../projects/zelkFile/text';
import { getVideoModelCapabilities, referenceByteLimit, type ReferenceKind } from './capabilities/video';
import { isLoopbackHost } from './relays';
import { isTrustedAssetReference, readReferenceBlob, REFERENCE_TEXTS, type ReferenceMedia } from './references';

export const VIDEO_REFERENCE_TEXTS = {
  noMediaReferences: '当前视频模型不支持视频或音频参考素材。',
  tooManyDefaultImages: '当前视频模型最多支持 4 张参考图片。',
  noFirstFrame: '当前视频模型不支持首帧素材。',
  noLastFrame: '当前视频模型不支持尾帧素材。',
  localReadFailed: '读取本地参考素材失败，请重新导入该素材。',
  inlineTotalTooLarge: '当前线路多参请求总大小超过 64MB，请减少引用数量或压缩素材。',
  localUnreachable: '当前中转无法读取本地参考素材，请使用 https 素材或 WeToken 协议。',
} as const;

const DEFAULT_MAX_IMAGES = 4;
const MiB = 1_048_576;
/** Characters of all inlined data URLs of one request. */
export const INLINE_REFERENCES_MAX_CHARS = 64 * MiB;

const KIND_WORDS: Readonly<Record<ReferenceKind, string>> = { image: '图片', video: '视频', audio: '音频' };

const countOf = (references: readonly ReferenceMedia[], kind: ReferenceKind) =>
  references.filter((reference) => reference.type === kind).length;
const hasRole = (references: readonly ReferenceMedia[], role: string) =>
  references.some((reference) => reference.role === role);

/** Throws the first limit the references break; returns the prompt length limit (0 = none). */
export function checkVideoReferenceLimits(model: string, references: readonly ReferenceMedia[]): number {
  const record = getVideoModelCapabilities(model);
  const limits = record.referenceInputs;
  const [images, videos, audios] = [
    countOf(references, 'image'),
    countOf(references, 'video'),
    countOf(references, 'audio'),
  ];
  if (!limits) {
    if (videos > 0 || audios > 0) throw new Error(VIDEO_REFERENCE_TEXTS.noMediaReferences);
    if (images > DEFAULT_MAX_IMAGES) throw new Error(VIDEO_REFERENCE_TEXTS.tooManyDefaultImages);
  } else {
    if (references.length > limits.maxTotal) throw new Error(`当前模型最多支持 ${limits.maxTotal} 个参考素材。`);
    if (images > limits.maxImages) throw new Error(`当前模型最多支持 ${limits.maxImages} 张参考图片。`);
    if (videos > limits.maxVideos) throw new Error(`当前模型最多支持 ${limits.maxVideos} 段参考视频。`);
    if (audios > limits.maxAudios) throw new Error(`当前模型最多支持 ${limits.maxAudios} 段参考音频。`);
    if (hasRole(references, 'first_frame') && !limits.supportsFirstFrame) {
      throw new Error(VIDEO_REFERENCE_TEXTS.noFirstFrame);
    }
    if (hasRole(references, 'last_frame') && !limits.supportsLastFrame) {
      throw new Error(VIDEO_REFERENCE_TEXTS.noLastFrame);
    }
  }
  return record.promptMaxChars ?? 0;
}

const withRole = (reference: ReferenceMedia): ReferenceMedia => ({ ...reference, role: reference.role ?? 'reference' });

const tooLargeText = (kind: ReferenceKind, limit: number) =>
  `${KIND_WORDS[kind]}参考单个不能超过 ${Math.round(limit / MiB)}MB。`;

const isHexDigit = (code: number) =>
  (code >= 48 && code <= 57) || (code >= 65 && code <= 70) || (code >= 97 && code <= 102);

/**
 * Bytes behind a data URL, measured without decoding it: a "%XX" escape is one byte, a stray "%"
 * is itself, any other character counts as its UTF-8 bytes (a 30 MiB reference is 90 million
 * characters, so no decoded copy is made).
 */
export function dataUrlByteSize(url: string): number {
  const comma = url.indexOf(',');
  if (url.includes(';base64,')) return Math.floor(((url.length - comma - 1) * 3) / 4);
  let bytes = 0;
  for (let i = comma + 1; i < url.length; i++) {
    const code = url.charCodeAt(i);
    if (code === 37 && isHexDigit(url.charCodeAt(i + 1)) && isHexDigit(url.charCodeAt(i + 2))) {
      bytes += 1;
      i += 2;
    } else if (code < 0x80) bytes += 1;
    else if (code < 0x800) bytes += 2;
    else if (code >= 0xd800 && code <= 0xdbff && (url.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
      bytes += 4;
      i += 1;
    } else bytes += 3;
  }
  return bytes;
}

async function blobToDataUrl(blob: Blob, mimeType: string): Promise<string> {
  try {
    return `data:${mimeType};base64,${bytesToBase64(new Uint8Array(await blob.arrayBuffer()))}`;
  } catch {
    throw new Error(VIDEO_REFERENCE_TEXTS.localReadFailed);
  }
}

/**
 * The WeToken relay takes references inside the request: local media become data URLs, within the
 * model's per-file limit and 64 MiB of data URLs in all, checked before anything is sent.
 */
export async function inlineRelayReferences(
  model: string,
  references: readonly ReferenceMedia[],
): Promise<ReferenceMedia[]> {
  const prepared: ReferenceMedia[] = [];
  let total = 0;
  const count = (url: string) => {
    total += url.length;
    if (total > INLINE_REFERENCES_MAX_CHARS) throw new Error(VIDEO_REFERENCE_TEXTS.inlineTotalTooLarge);
  };
  for (const reference of references) {
    const { url, type } = reference;
    if (/^https:\/\//i.test(url) || isTrustedAssetReference(url)) {
      prepared.push(withRole(reference));
      continue;
    }
    const limit = referenceByteLimit(model, type);
    if (url.startsWith('data:')) {
      if (limit === 0 || dataUrlByteSize(url) > limit) throw new Error(tooLargeText(type, limit));
      count(url);
      prepared.push(withRole(reference));
      continue;
    }
    if (limit === 0) throw new Error(REFERENCE_TEXTS.unsupported);
    const blob = await readReferenceBlob(reference);
    if (blob.size > limit) throw new Error(tooLargeText(type, limit));
    const mimeType = blob.type || reference.mimeType || `${type}/octet-stream`;
    const dataUrl = await blobToDataUrl(blob, mimeType);
    count(dataUrl);
    prepared.push({ ...withRole(reference), url: dataUrl, mimeType });
  }
  return prepared;
}

/** An address on this machine's loopback interface. */
export function isLoopbackAddress(url: string): boolean {
  try {
    const host = new URL(url).hostname.toLowerCase();
    return isLoopbackHost(host) || host === '[::1]' || /^127\./.test(host);
  } catch {
    return false;
  }
}

/**
 * A relay fetches references itself, so an address that only this machine can open (an object
 * URL, local asset-protocol media, the host's loopback media server, a project path) would make
 * it fail upstream, after the submit; such references are refused first.
 */
export function passRemoteReferences(references: readonly ReferenceMedia[]): ReferenceMedia[] {
  for (const { url } of references) {
    const readable = url.startsWith('data:') || isTrustedAssetReference(url) || /^https?:\/\//i.test(url);
    if (!readable || isLoopbackAddress(url)) throw new Error(VIDEO_REFERENCE_TEXTS.localUnreachable);
  }
  return references.map(withRole);
}
