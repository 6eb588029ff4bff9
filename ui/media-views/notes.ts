// The note box and its strokes as plain values: the box geometry, pointer positions, the undo
// history of one opening and the mapping of box points onto the pixels of a node's media.
import { now } from '../foundation/clock';
import { timestampId } from '../foundation/ids';
import {
  NOTE_BOX_SIZE,
  NOTE_STROKE_SIZE,
  type DrawPoint,
  type NoteData,
  type NoteStroke,
} from '../canvas/records/drawing';

/** The surface reaches this share of the node's width beyond its left and right edges… */
export const NOTE_SURFACE_MARGIN_X = 0.12;
/** …and this share of its height beyond its top and bottom, so marks can go next to the node. */
export const NOTE_SURFACE_MARGIN_Y = 0.2;
/** Surface size over node size on each axis. */
export const NOTE_SURFACE_SPAN_X = 1 + 2 * NOTE_SURFACE_MARGIN_X;
export const NOTE_SURFACE_SPAN_Y = 1 + 2 * NOTE_SURFACE_MARGIN_Y;

/** Where the node lies in the box, in box units. */
export const NOTE_NODE_BOX = {
  left: (NOTE_BOX_SIZE * NOTE_SURFACE_MARGIN_X) / NOTE_SURFACE_SPAN_X,
  top: (NOTE_BOX_SIZE * NOTE_SURFACE_MARGIN_Y) / NOTE_SURFACE_SPAN_Y,
  width: NOTE_BOX_SIZE / NOTE_SURFACE_SPAN_X,
  height: NOTE_BOX_SIZE / NOTE_SURFACE_SPAN_Y,
} as const;

export const NOTE_PALETTE = [
  '#ff3158',
  '#ff8a34',
  '#ffd84a',
  '#45d483',
  '#33d6c2',
  '#4aa8ff',
  '#a96bff',
  '#f5f5f5',
] as const;

export const NOTE_DEFAULTS = {
  color: '#ff3158',
  customColor: '#ff66c4',
  size: 5,
  fillOpacityPercent: 35,
} as const;

/** A filled rectangle without its own fill opacity is filled at this share of its opacity. */
export const DEFAULT_FILL_SHARE = 0.22;

export const NOTE_TEXTS = {
  placeholder: '输入这个节点的备注…',
  textLabel: '节点备注',
  toolbar: 'Note 工具栏',
  pen: '画笔',
  rect: '矩形标注',
  size: '标注粗细',
  fillButton: '矩形填充设置',
  fillPopup: '矩形填充与透明度',
  hollow: '空心',
  filled: '填充',
  fillOpacity: '填充透明度',
  fillOpacityPercent: '填充透明度百分比',
  secondary: 'Note 次级操作',
  exportCopy: '导出标注副本',
  exportVideoFrame: '导出当前画面标注副本',
  clearAll: '删除全部绘制标注',
  colors: 'Note 标注颜色',
  colorPrefix: '标注颜色 ',
  customColor: '自定义标注颜色',
  surface: '节点 Note 绘制区域',
  copySuffix: '标注副本',
  videoFallbackName: '视频节点',
  imageFallbackName: '图片节点',
} as const;

export const NOTE_EXPORT_MESSAGES = {
  videoUnreadable: '标注视频画面读取失败',
  imageUnreadable: '标注图片读取失败',
  noCanvas: '无法创建标注图片',
  remoteForbidden: '当前远程素材不允许读取画面，请先下载或导入本地后再导出标注副本',
  failed: '标注副本导出失败',
} as const;

export type NoteTool = 'idle' | 'pen' | 'rect';
export type NoteMediaKind = 'image' | 'video';

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

/** A client point as a box point, clamped into the box (a drag may run past the surface). */
export function notePointFromClient(
  client: { x: number; y: number },
  surface: { left: number; top: number; width: number; height: number },
): DrawPoint {
  const along = (offset: number, length: number) =>
    length > 0 && Number.isFinite(offset) ? clamp((offset / length) * NOTE_BOX_SIZE, 0, NOTE_BOX_SIZE) : 0;
  return { x: along(client.x - surface.left, surface.width), y: along(client.y - surface.top, surface.height) };
}

export const clampNoteSize = (size: number) =>
  clamp(Number.isFinite(size) ? Math.round(size) : NOTE_DEFAULTS.size, NOTE_STROKE_SIZE.min, NOTE_STROKE_SIZE.max);

export const clampFillPercent = (value: number) => clamp(Number.isFinite(value) ? Math.round(value) : 0, 0, 100);

export interface StrokeStyle {
  tool: Exclude<NoteTool, 'idle'>;
  color: string;
  size: number;
  filled: boolean;
  fillOpacityPercent: number;
}

export function startNoteStroke(style: StrokeStyle, at: DrawPoint): NoteStroke {
  const stroke: NoteStroke = {
    id: timestampId('note_stroke_', 5),
    kind: style.tool === 'rect' ? 'rect' : 'freehand',
    points: [at],
    color: style.color,
    size: clampNoteSize(style.size),
    opacity: 1,
  };
  if (style.tool === 'rect') {
    stroke.filled = style.filled;
    if (style.filled) stroke.fillOpacity = clampFillPercent(style.fillOpacityPercent) / 100;
  }
  return stroke;
}

/** A rectangle keeps its start and the current point; a freehand stroke gathers every point. */
export function extendNoteStroke(stroke: NoteStroke, at: DrawPoint): NoteStroke {
  return { ...stroke, points: stroke.kind === 'rect' ? [stroke.points[0], at] : [...stroke.points, at] };
}

/** Every change writes all five fields. */
export function noteDataOf(text: string, strokes: NoteStroke[]): NoteData {
  return { text, strokes, workflow: 'annotation', collapsed: false, updatedAt: now() };
}

export interface NoteUndoState {
  history: NoteStroke[][];
  strokes: NoteStroke[];
}

/** The latest earlier list; with none kept (a new opening), the last stroke goes. null: nothing to undo. */
export function undoNoteStrokes(state: NoteUndoState): NoteUndoState | null {
  if (state.history.length > 0) {
    return { history: state.history.slice(0, -1), strokes: state.history[state.history.length - 1] };
  }
  if (state.strokes.length === 0) return null;
  return { history: state.history, strokes: state.strokes.slice(0, -1) };
}

export interface NoteSourceMappingInput {
  sourceWidth: number;
  sourceHeight: number;
  drawingSurfaceWidth: number;
  drawingSurfaceHeight: number;
  fit: 'cover' | 'contain';
}

export interface NoteSourceMapping {
  scaleX: number;
  scaleY: number;
  offsetX: number;
  offsetY: number;
  strokeScaleX: number;
  strokeScaleY: number;
}

/**
 * Box units onto source pixels, for media shown in the node as the card shows it (centred, covering
 * or contained). A box point (x, y) lands at (x · scaleX + offsetX, y · scaleY + offsetY).
 */
export function mapNoteStrokesToSource(input: NoteSourceMappingInput): NoteSourceMapping {
  const w = Math.max(1, input.drawingSurfaceWidth / NOTE_SURFACE_SPAN_X);
  const h = Math.max(1, input.drawingSurfaceHeight / NOTE_SURFACE_SPAN_Y);
  // the output is at least 1 × 1, and so is the source it maps onto
  const sourceWidth = Math.max(1, input.sourceWidth || 0);
  const sourceHeight = Math.max(1, input.sourceHeight || 0);
  const byWidth = w / sourceWidth;
  const byHeight = h / sourceHeight;
  const fitted = input.fit === 'cover' ? Math.max(byWidth, byHeight) : Math.min(byWidth, byHeight);
  const s = Math.max(Number.isFinite(fitted) ? fitted : 0, Number.MIN_VALUE);
  const mediaOffsetX = (w - sourceWidth * s) / 2;
  const mediaOffsetY = (h - sourceHeight * s) / 2;
  const u = w / NOTE_NODE_BOX.width;
  const v = h / NOTE_NODE_BOX.height;
  return {
    scaleX: u / s,
    scaleY: v / s,
    offsetX: (-NOTE_NODE_BOX.left * u - mediaOffsetX) / s,
    offsetY: (-NOTE_NODE_BOX.top * v - mediaOffsetY) / s,
    strokeScaleX: 1 / s,
    strokeScaleY: 1 / s,
  };
}

/** The surface size the export maps with when the on-screen one is unknown: from the output size. */
export function fallbackSurfaceSize(output: { width: number; height: number }) {
  return { width: output.width * NOTE_SURFACE_SPAN_X, height: output.height * NOTE_SURFACE_SPAN_Y };
}

/** The two ends of an arrow head of `length` at 30° on either side of the line, ending at `to`. */
export function arrowHeadEnds(from: DrawPoint, to: DrawPoint, length: number): [DrawPoint, DrawPoint] {
  const angle = Math.atan2(to.y - from.y, to.x - from.x);
  const wing = (turn: number) => ({
    x: to.x - length * Math.cos(angle + turn),
    y: to.y - length * Math.sin(angle + turn),
  });
  return [wing(Math.PI / 6), wing(-Math.PI / 6)];
}

export const noteTextFontSize = (size: number) => Math.max(22, size * 8);

export function annotatedCopyName(name: string | undefined, kind: NoteMediaKind): string {
  const base =
    name && name.trim() !== '' ? name : kind === 'video' ? NOTE_TEXTS.videoFallbackName : NOTE_TEXTS.imageFallbackName;
  return `${base} ${NOTE_TEXTS.copySuffix}`;
}

/** What the user reads when an export fails. */
export function noteExportMessage(error: unknown): string {
  if (typeof error === 'object' && error !== null && (error as { name?: unknown }).name === 'SecurityError') {
    return NOTE_EXPORT_MESSAGES.remoteForbidden;
  }
  return error instanceof Error && error.message ? error.message : NOTE_EXPORT_MESSAGES.failed;
}
