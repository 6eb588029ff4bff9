// File name, format, size, ratio and status texts shown about a node's media.
import { useMemo } from 'react';
import type { CanvasNode } from '../canvas/model';
import type { Translate } from '../foundation/translate';
import { PROJECT_ASSET_PREFIX } from '../media/mediaReferences';
import { formatReducedRatio } from '../media/mediaKinds';

export const MEDIA_INFO_TEXTS = {
  unknownFormat: '未知格式',
  importedSizeUnknown: '已导入，大小未知',
  unknownSize: '未知',
  generationDone: '生成完成',
} as const;

const MEBIBYTE = 1024 * 1024;

export interface NaturalSize {
  width: number;
  height: number;
}

export interface MediaInfoLabelsInput {
  node: CanvasNode;
  imageNaturalSize?: NaturalSize | null;
  imageLoadFailed: boolean;
  videoLoadFailed: boolean;
  audioLoadFailed: boolean;
  isGenerating: boolean;
  t: Translate;
}

export interface MediaInfoLabels {
  imageFileName: string;
  imageKind: string;
  imageSizeLabel: string;
  imageRatioLabel: string;
  nodeStatusLabel: string;
}

/** The last path segment of a reference (query and fragment cut off), decoded; none for data addresses. */
export function mediaFileNameOf(content: string | null | undefined): string | undefined {
  if (!content || content.startsWith('data:')) return undefined;
  const path = content.split(/[?#]/)[0];
  const segment = path.slice(path.lastIndexOf('/') + 1);
  if (!segment) return undefined;
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment;
  }
}

function formatOfMimeType(mimeType: string | undefined): string | undefined {
  const subtype = mimeType?.split(';')[0].split('/')[1]?.split('+')[0].trim();
  if (!subtype) return undefined;
  return (subtype.toLowerCase() === 'jpeg' ? 'jpg' : subtype).toUpperCase();
}

const dataUrlMimeType = (content: string) => /^data:([^;,]*)/i.exec(content)?.[1];

export function mediaFormatLabel(node: CanvasNode, fileName: string): string {
  const content = node.content ?? '';
  const extension = /\.([^./\\]+)$/.exec(fileName)?.[1];
  return (
    formatOfMimeType(node.mediaMimeType) ??
    (content.startsWith('data:') ? formatOfMimeType(dataUrlMimeType(content)) : undefined) ??
    extension?.toUpperCase() ??
    MEDIA_INFO_TEXTS.unknownFormat
  );
}

export function formatMediaSize(bytes: number): string {
  if (bytes > MEBIBYTE) return `${(bytes / MEBIBYTE).toFixed(1)} MB`;
  return `${Math.max(1, Math.round(bytes / 1024))} KB`;
}

export function mediaSizeLabel(node: CanvasNode): string {
  const content = node.content ?? '';
  if (typeof node.mediaSizeBytes === 'number' && node.mediaSizeBytes > 0) return formatMediaSize(node.mediaSizeBytes);
  if (content.startsWith('data:')) {
    // Base64 carries three bytes in four characters.
    return formatMediaSize(Math.round((content.length - content.indexOf(',') - 1) * 0.75));
  }
  if (content.startsWith(PROJECT_ASSET_PREFIX)) return MEDIA_INFO_TEXTS.importedSizeUnknown;
  return MEDIA_INFO_TEXTS.unknownSize;
}

export function mediaRatioLabel(node: CanvasNode, naturalSize: NaturalSize | null | undefined, t: Translate): string {
  return (
    formatReducedRatio(naturalSize?.width, naturalSize?.height) ??
    formatReducedRatio(node.width, node.height) ??
    (node.aspectRatio || t('autoFit'))
  );
}

export function mediaStatusLabel({
  node,
  imageLoadFailed,
  videoLoadFailed,
  audioLoadFailed,
  isGenerating,
  t,
}: MediaInfoLabelsInput): string {
  if (node.generationStatus === 'failed') {
    return `${t('genFailed')}: ${node.generationError ?? ''}`.replace(/:\s*$/, '');
  }
  if (node.generationStatus === 'success' && node.type === 'video' && videoLoadFailed && node.content) {
    return MEDIA_INFO_TEXTS.generationDone;
  }
  if (imageLoadFailed || videoLoadFailed || audioLoadFailed) return t('mediaImportPreviewUnavailable');
  if (node.previewStatus === 'degraded') return t('mediaImportMetadataFallback');
  if (isGenerating || node.generationStatus === 'pending') return t('genPending');
  return '';
}

export function mediaInfoLabels(input: MediaInfoLabelsInput): MediaInfoLabels {
  const { node, t } = input;
  const named = node.name?.trim() ? node.name : undefined;
  const imageFileName = named ?? mediaFileNameOf(node.content) ?? t('imageNode');
  return {
    imageFileName,
    imageKind: mediaFormatLabel(node, imageFileName),
    imageSizeLabel: mediaSizeLabel(node),
    imageRatioLabel: mediaRatioLabel(node, input.imageNaturalSize, t),
    nodeStatusLabel: mediaStatusLabel(input),
  };
}

export function useMediaInfoLabels(input: MediaInfoLabelsInput): MediaInfoLabels {
  const { node, imageNaturalSize, imageLoadFailed, videoLoadFailed, audioLoadFailed, isGenerating, t } = input;
  return useMemo(
    () =>
      mediaInfoLabels({ node, imageNaturalSize, imageLoadFailed, videoLoadFailed, audioLoadFailed, isGenerating, t }),
    [node, imageNaturalSize, imageLoadFailed, videoLoadFailed, audioLoadFailed, isGenerating, t],
  );
}
