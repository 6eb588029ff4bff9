// Plain rules of the media workbench: its texts, prompt appends, still-frame markers, clip limits
// and the picture box. No React here.
import type { PromptSegment } from '../canvas/model';
import { appendTextSegment, promptPlainText } from '../node-card/promptSegments';

export const WORKBENCH_TEXTS = {
  composeUnreadable: '无法合成编辑画面',
  composeNoCanvas: '无法创建编辑画布',
  saveUnsupported: '当前素材暂不支持另存为编辑节点',
  saveEmpty: '当前没有可保存的编辑结果',
  saveRefused: '编辑结果节点创建失败',
  saveDone: '已创建新的编辑结果节点',
  saveFailed: '保存编辑结果失败',
  commitUnsupported: '当前版本无法保存编辑后的图片素材',
  transformEmpty: '当前没有可处理的图片',
  transformRefused: '图片处理结果保存失败',
  transformFailed: '图片处理失败，请稍后重试',
  multiAngleAdded: '已加入多角度编辑说明',
  noteAdded: '已将 Note 加入编辑提示词',
  frameNotReady: '当前视频还没有准备好，请先播放到想要的画面',
  frameUnreadable: '浏览器无法读取当前视频画面',
  frameNoTarget: '画布没有提供图片节点入口',
  frameRefused: '画布未能创建静帧图片节点',
  framePrefix: '静帧图片节点创建失败',
  clipPreviewRefused: '无法播放当前裁剪片段',
  clipFailed: '视频片段生成失败',
  downloadEmpty: '当前没有可下载的内容',
  downloadFailed: '下载失败，请稍后重试',
  editEmpty: '当前没有可编辑的图片',
  editFailed: '编辑准备失败，请稍后重试',
} as const;

export const MULTI_ANGLE_INSTRUCTION =
  '生成同一主体的正面、左侧面、右侧面、背面和近景，保持身份、服装、材质、光线与画风一致。';

/** The prompt with the line added at its end; null when the prompt already holds it or it is blank. */
export function withPromptLine(segments: readonly PromptSegment[], line: string): PromptSegment[] | null {
  if (promptPlainText(segments).includes(line.trim())) return null;
  return appendTextSegment(segments, line);
}

/** Markers closer than this are one frame for the trim editor. */
export const STILL_FRAME_MARKER_GAP = 0.05;

export function addStillFrameMarker(markers: readonly number[], seconds: number): number[] {
  if (!Number.isFinite(seconds) || markers.some((marker) => Math.abs(marker - seconds) < STILL_FRAME_MARKER_GAP)) {
    return [...markers];
  }
  return [...markers, seconds].sort((a, b) => a - b);
}

export function stillFrameFailureMessage(error: unknown): string {
  const message = error instanceof Error && error.message ? error.message : WORKBENCH_TEXTS.frameUnreadable;
  return message.startsWith(WORKBENCH_TEXTS.framePrefix) ? message : `${WORKBENCH_TEXTS.framePrefix}：${message}`;
}

/** Shorter clips are neither made nor previewed. */
export const MIN_CLIP_SECONDS = 0.1;
/** A seek closer than this to the current time is no seek. */
export const SEEK_TOLERANCE_SECONDS = 0.02;

export const isClipLongEnough = (startSeconds: number, endSeconds: number) =>
  Number.isFinite(startSeconds) && Number.isFinite(endSeconds) && endSeconds - startSeconds >= MIN_CLIP_SECONDS;

/** A new duration keeps a clip end inside (0, duration], else the end becomes the duration. */
export const clipEndForDuration = (end: number, duration: number) => (end > 0 && end <= duration ? end : duration);

export const derivedImageName = (name: string | undefined) => `${name?.trim() || '图片'} 编辑结果`;

export interface PictureSize {
  width: number;
  height: number;
}

/** The picture's ratio from its natural size, else the node's size; never below 0.01. */
export function pictureRatio(natural: PictureSize | null, node: Partial<PictureSize>): number {
  const ratio = natural ? natural.width / natural.height : (node.width ?? 0) / (node.height ?? 0);
  return Number.isFinite(ratio) ? Math.max(0.01, ratio) : 1;
}

/**
 * The displayed picture: the largest box of its ratio inside the limits. Its edges are the
 * picture's, so a point in the box maps straight onto a pixel.
 */
export function fitPictureBox(natural: PictureSize, maxWidth: number, maxHeight: number): PictureSize {
  const ratio = natural.width / natural.height;
  const width = Math.min(maxWidth, maxHeight * ratio);
  return { width, height: width / ratio };
}

/** "w:h" of the natural size, else the node's rounded size, else "-". */
export function actualRatioLabel(natural: PictureSize | null, node: Partial<PictureSize>): string {
  if (natural) return `${natural.width}:${natural.height}`;
  if (node.width && node.height) return `${Math.round(node.width)}:${Math.round(node.height)}`;
  return '-';
}
