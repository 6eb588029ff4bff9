// Video references: which connected pictures are the first and last frame, the roles each medium
// gets in the request, and the reference limits of the model.
import type { ReferenceInputLimits, VideoCapabilityRecord } from '../../ai/capabilities/video';
import type { ReferenceRole } from '../../ai/references';
import { displayNodeType, type CanvasNode } from '../../canvas/model';
import type { UpstreamReference } from '../promptSegments';
import type { UpstreamMediaItem } from './upstreamMedia';

export interface VideoFrames {
  firstFrameNodeId?: string;
  lastFrameNodeId?: string;
}

/** Stored ids win while they still name a connected picture; the last frame never repeats the first. */
export function resolveVideoFrames(node: CanvasNode, references: readonly UpstreamReference[]): VideoFrames {
  const candidates = references
    .filter((reference) => {
      const type = displayNodeType(reference.type);
      return type === 'image' || type === 'doodle';
    })
    .map((reference) => reference.id);
  const storedFirst = node.videoFirstFrameNodeId;
  const first = storedFirst && candidates.includes(storedFirst) ? storedFirst : candidates[0];
  const storedLast = node.videoLastFrameNodeId;
  const last =
    storedLast && candidates.includes(storedLast) && storedLast !== first
      ? storedLast
      : candidates.find((id) => id !== first);
  return { firstFrameNodeId: first, lastFrameNodeId: last };
}

/** The patch that stores the resolved frames, in first-last-frame mode when they changed. */
export function videoFramesPatch(
  node: CanvasNode,
  frames: VideoFrames,
): Pick<CanvasNode, 'videoFirstFrameNodeId' | 'videoLastFrameNodeId'> | undefined {
  if (displayNodeType(node.type) !== 'video' || node.videoGenerationMode !== 'first-last-frame') return undefined;
  if (node.videoFirstFrameNodeId === frames.firstFrameNodeId && node.videoLastFrameNodeId === frames.lastFrameNodeId) {
    return undefined;
  }
  return { videoFirstFrameNodeId: frames.firstFrameNodeId, videoLastFrameNodeId: frames.lastFrameNodeId };
}

export type RoledMediaItem = UpstreamMediaItem & { role: ReferenceRole };

export function assignVideoReferenceRoles(
  items: readonly UpstreamMediaItem[],
  mode: 'first-last-frame' | 'omni-reference',
  frames: VideoFrames,
): RoledMediaItem[] {
  if (mode !== 'first-last-frame') return items.map((item) => ({ ...item, role: 'reference' }));
  const images = items.filter((item) => item.type === 'image');
  const first = images.find((item) => item.sourceNodeId === frames.firstFrameNodeId) ?? images[0];
  if (!first) return [];
  const last =
    images.find((item) => item.sourceNodeId === frames.lastFrameNodeId && item.sourceNodeId !== first.sourceNodeId) ??
    images.find((item) => item.sourceNodeId !== first.sourceNodeId);
  const roled: RoledMediaItem[] = [{ ...first, role: 'first_frame' }];
  if (last) roled.push({ ...last, role: 'last_frame' });
  return roled;
}

export const DEFAULT_REFERENCE_LIMITS: Pick<
  ReferenceInputLimits,
  'maxTotal' | 'maxImages' | 'maxVideos' | 'maxAudios'
> = { maxTotal: 4, maxImages: 4, maxVideos: 0, maxAudios: 0 };

export function referenceLimitsOf(record: VideoCapabilityRecord): typeof DEFAULT_REFERENCE_LIMITS {
  return record.referenceInputs ?? DEFAULT_REFERENCE_LIMITS;
}

export function referenceLimitHint(limits: typeof DEFAULT_REFERENCE_LIMITS): string {
  return `最多${limits.maxImages}张图 + 最多${limits.maxVideos}个视频 + 最多${limits.maxAudios}段音频`;
}

/** The first limit the connected references exceed, as the user's text; undefined within limits. */
export function referenceLimitMessage(
  references: readonly Pick<CanvasNode, 'type'>[],
  limits: typeof DEFAULT_REFERENCE_LIMITS,
): string | undefined {
  const count = (...types: string[]) => references.filter((r) => types.includes(displayNodeType(r.type))).length;
  const images = count('image', 'doodle');
  const videos = count('video');
  const audios = count('audio');
  if (images > limits.maxImages) return `多参最多支持 ${limits.maxImages} 张图片。`;
  if (videos > limits.maxVideos) return `多参最多支持 ${limits.maxVideos} 个视频。`;
  if (audios > limits.maxAudios) return `多参最多支持 ${limits.maxAudios} 段音频。`;
  if (images + videos + audios > limits.maxTotal) return `多参最多支持 ${limits.maxTotal} 个媒体素材。`;
  return undefined;
}
