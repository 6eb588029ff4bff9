// Workbench drawing without React: stroke geometry and paths, the undo and redo rules, the layer
// list's order, the node patch of a commit, and the rendering of layer pictures on canvases.
import type { CanvasNode, NodePatch } from '../canvas/model';
import { timestampId } from '../foundation/ids';
import { releasePatch } from '../node-card/trustedAssetRules';
import type { DoodleLayer, DrawPoint, MediaDrawStroke } from '../canvas/records/drawing';

export interface Surface {
  width: number;
  height: number;
}

export const MEDIA_DRAW = {
  defaultColor: '#ff0000',
  size: 3,
  redoLimit: 80,
  /** A freehand point this close to the last one adds nothing. */
  minPointGap: 1.5,
  /** The long side of a rendered layer picture. */
  pictureMaxSide: 4096,
  colors: ['#ff0000', '#ffffff', '#111827', '#3b82f6', '#22c55e', '#f59e0b'],
} as const;

export const BASE_ENTRY = 'base';

export const LAYER_TEXTS = {
  deleted: '图层已删除',
  cleared: '当前图层已清空',
  trustReset: '当前画面已修改，请重新上传可信素材。',
  commitFailed: '保存编辑结果失败',
  composeFailed: '无法生成编辑后的图片素材',
  commitRefused: '编辑后的图片素材保存失败',
} as const;

export const newLayerId = () => timestampId('layer_', 5);
export const newStrokeId = (kind: MediaDrawStroke['kind']) =>
  timestampId(kind === 'rect' ? 'media_rect_' : 'media_stroke_', 5);

export const layerName = (count: number) => `图层 ${count + 1}`;

export function clampToSurface(point: DrawPoint, surface: Surface): DrawPoint {
  return {
    x: Math.min(Math.max(0, point.x), surface.width),
    y: Math.min(Math.max(0, point.y), surface.height),
  };
}

// Geometry

export const hitRadius = (size: number) => Math.max(size * 2, 14);
export const eraserRadius = (size: number) => Math.max(size * 2.5, 18);

function segmentDistance(point: DrawPoint, a: DrawPoint, b: DrawPoint): number {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  const length = dx * dx + dy * dy;
  const t = length === 0 ? 0 : Math.min(1, Math.max(0, ((point.x - a.x) * dx + (point.y - a.y) * dy) / length));
  return Math.hypot(point.x - (a.x + t * dx), point.y - (a.y + t * dy));
}

function isHit(stroke: MediaDrawStroke, point: DrawPoint, radius: number): boolean {
  const [first] = stroke.points;
  if (first && Math.hypot(point.x - first.x, point.y - first.y) <= radius) return true;
  const reach = radius + stroke.size / 2;
  for (let index = 1; index < stroke.points.length; index += 1) {
    if (segmentDistance(point, stroke.points[index - 1]!, stroke.points[index]!) <= reach) return true;
  }
  return false;
}

/** The index of the topmost stroke hit at the point, else -1. */
export function hitStrokeIndex(strokes: readonly MediaDrawStroke[], point: DrawPoint, radius: number): number {
  for (let index = strokes.length - 1; index >= 0; index -= 1) {
    if (isHit(strokes[index]!, point, radius)) return index;
  }
  return -1;
}

/** The strokes without the topmost one under the eraser, or null when it touches none. */
export function eraseAt(strokes: readonly MediaDrawStroke[], point: DrawPoint, size: number): MediaDrawStroke[] | null {
  const index = hitStrokeIndex(strokes, point, eraserRadius(size));
  return index < 0 ? null : strokes.filter((_, at) => at !== index);
}

export interface SelectionRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export function rectBetween(a: DrawPoint, b: DrawPoint): SelectionRect {
  return { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), width: Math.abs(b.x - a.x), height: Math.abs(b.y - a.y) };
}

/** Ids of the strokes with at least one point inside the rectangle, bottom first. */
export function strokesInRect(strokes: readonly MediaDrawStroke[], rect: SelectionRect): string[] {
  const inside = (p: DrawPoint) =>
    p.x >= rect.x && p.x <= rect.x + rect.width && p.y >= rect.y && p.y <= rect.y + rect.height;
  return strokes.filter((stroke) => stroke.points.some(inside)).map((stroke) => stroke.id);
}

/** The closed outline from the start corner round to it again. */
export function rectOutline(start: DrawPoint, end: DrawPoint): DrawPoint[] {
  return [{ ...start }, { x: end.x, y: start.y }, { ...end }, { x: start.x, y: end.y }, { ...start }];
}

export function shiftedPoints(points: readonly DrawPoint[], dx: number, dy: number, surface: Surface): DrawPoint[] {
  return points.map((point) => clampToSurface({ x: point.x + dx, y: point.y + dy }, surface));
}

// Undo and redo

export function pushRedo(redo: readonly MediaDrawStroke[], stroke: MediaDrawStroke): MediaDrawStroke[] {
  return [stroke, ...redo].slice(0, MEDIA_DRAW.redoLimit);
}

export interface StrokeHistory {
  strokes: MediaDrawStroke[];
  redo: MediaDrawStroke[];
}

export function undoStroke(state: StrokeHistory): StrokeHistory | null {
  const last = state.strokes.at(-1);
  if (!last) return null;
  return { strokes: state.strokes.slice(0, -1), redo: pushRedo(state.redo, last) };
}

export function redoStroke(state: StrokeHistory): StrokeHistory | null {
  const [first, ...rest] = state.redo;
  if (!first) return null;
  return { strokes: [...state.strokes, first], redo: rest };
}

export const cloneDoodleStrokes = (strokes: readonly MediaDrawStroke[]): MediaDrawStroke[] =>
  strokes.map((stroke) => ({ ...stroke, points: stroke.points.map((point) => ({ ...point })) }));

export function sameStrokes(a: readonly MediaDrawStroke[], b: readonly MediaDrawStroke[]): boolean {
  if (a.length !== b.length) return false;
  return a.every((stroke, index) => {
    const other = b[index]!;
    return (
      stroke.id === other.id &&
      stroke.kind === other.kind &&
      stroke.color === other.color &&
      stroke.size === other.size &&
      stroke.opacity === other.opacity &&
      stroke.points.length === other.points.length &&
      stroke.points.every((point, at) => point.x === other.points[at]!.x && point.y === other.points[at]!.y)
    );
  });
}

/** Points taken in one box, brought into another; the same strokes when the boxes agree. */
export function scaleStrokes(strokes: MediaDrawStroke[], from: Surface | undefined, to: Surface): MediaDrawStroke[] {
  if (!from || (from.width === to.width && from.height === to.height)) return strokes;
  const sx = to.width / from.width;
  const sy = to.height / from.height;
  return strokes.map((stroke) => ({
    ...stroke,
    points: stroke.points.map((point) => ({ x: point.x * sx, y: point.y * sy })),
  }));
}

/** The strokes of a stored layer in the box they are shown in. */
export const layerStrokesIn = (layer: DoodleLayer, surface: Surface) =>
  scaleStrokes(layer.strokes, layer.strokeSurface, surface);

// Paths and canvas rendering

const round = (value: number) => Math.round(value * 100) / 100;

export function doodleStrokeToPath(points: readonly DrawPoint[], straight = false): string {
  const [first] = points;
  if (!first) return '';
  const at = (point: DrawPoint) => `${round(point.x)} ${round(point.y)}`;
  if (points.length === 1) return `M ${at(first)} L ${at({ x: first.x + 0.01, y: first.y + 0.01 })}`;
  if (points.length === 2 || straight)
    return `M ${at(first)} ${points
      .slice(1)
      .map((p) => `L ${at(p)}`)
      .join(' ')}`;
  const parts = [`M ${at(first)}`];
  for (let index = 1; index < points.length - 1; index += 1) {
    const control = points[index]!;
    const next = points[index + 1]!;
    parts.push(`Q ${at(control)} ${at({ x: (control.x + next.x) / 2, y: (control.y + next.y) / 2 })}`);
  }
  parts.push(`L ${at(points.at(-1)!)}`);
  return parts.join(' ');
}

/** Draws one stroke as its path shows it; `scale` maps stroke points onto the canvas. */
export function drawVectorStrokeOnCanvas(
  context: CanvasRenderingContext2D,
  stroke: MediaDrawStroke,
  scale: { x: number; y: number } = { x: 1, y: 1 },
): void {
  const points = stroke.points.map((point) => ({ x: point.x * scale.x, y: point.y * scale.y }));
  const [first] = points;
  if (!first) return;
  context.save();
  context.globalAlpha = stroke.opacity;
  context.strokeStyle = stroke.color;
  context.lineWidth = stroke.size * Math.min(scale.x, scale.y);
  context.lineCap = 'round';
  context.lineJoin = 'round';
  context.beginPath();
  context.moveTo(first.x, first.y);
  if (points.length === 1) {
    context.lineTo(first.x + 0.01, first.y + 0.01);
  } else if (points.length === 2 || stroke.kind === 'rect') {
    for (const point of points.slice(1)) context.lineTo(point.x, point.y);
  } else {
    for (let index = 1; index < points.length - 1; index += 1) {
      const control = points[index]!;
      const next = points[index + 1]!;
      context.quadraticCurveTo(control.x, control.y, (control.x + next.x) / 2, (control.y + next.y) / 2);
    }
    const last = points.at(-1)!;
    context.lineTo(last.x, last.y);
  }
  context.stroke();
  context.restore();
}

/** The natural size capped on its long side, else the box; each side at least 1. */
export function layerPictureSize(natural: Surface | null | undefined, surface: Surface): Surface {
  const base = natural && natural.width > 0 && natural.height > 0 ? natural : surface;
  const factor = Math.min(1, MEDIA_DRAW.pictureMaxSide / Math.max(base.width, base.height));
  return {
    width: Math.max(1, Math.round(base.width * factor)),
    height: Math.max(1, Math.round(base.height * factor)),
  };
}

export function loadPicture(address: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const picture = new Image();
    picture.onload = () => resolve(picture);
    picture.onerror = () => reject(new Error('picture did not load'));
    picture.src = address;
  });
}

/** Only inline pictures are drawn: a stored address elsewhere is never fetched. */
export const isLayerPicture = (address: string | undefined): address is string =>
  typeof address === 'string' && address.startsWith('data:image/');

export interface RenderLayerInput {
  layer: DoodleLayer;
  /** The strokes to draw, in the box's points. */
  strokes: readonly MediaDrawStroke[];
  surface: Surface;
  size: Surface;
  load?: (address: string) => Promise<HTMLImageElement>;
}

/** The layer's picture as a PNG data URL; a stored picture that does not load is left out. */
export async function renderLayerPicture(input: RenderLayerInput): Promise<string> {
  const canvas = document.createElement('canvas');
  canvas.width = input.size.width;
  canvas.height = input.size.height;
  const context = canvas.getContext('2d');
  if (!context) throw new Error(LAYER_TEXTS.composeFailed);
  if (isLayerPicture(input.layer.dataUrl) && input.layer.strokes.length === 0) {
    try {
      context.drawImage(await (input.load ?? loadPicture)(input.layer.dataUrl), 0, 0, canvas.width, canvas.height);
    } catch {
      // the strokes alone make the picture
    }
  }
  const scale = { x: canvas.width / input.surface.width, y: canvas.height / input.surface.height };
  for (const stroke of input.strokes) drawVectorStrokeOnCanvas(context, stroke, scale);
  return canvas.toDataURL('image/png');
}

/** Pictures of the visible layers, bottom of the stack first. */
export const visibleLayerPictures = (layers: readonly DoodleLayer[] | undefined): string[] =>
  (layers ?? []).filter((layer) => layer.visible && isLayerPicture(layer.dataUrl)).map((layer) => layer.dataUrl);

/** Draws the visible layers stretched over the canvas, bottom first; one that does not load is skipped. */
export async function drawLayersOnCanvas(
  context: CanvasRenderingContext2D,
  layers: readonly DoodleLayer[] | undefined,
  load: (address: string) => Promise<HTMLImageElement> = loadPicture,
): Promise<void> {
  const pictures = await Promise.all(visibleLayerPictures(layers).map((address) => load(address).catch(() => null)));
  for (const picture of pictures) {
    if (picture) context.drawImage(picture, 0, 0, context.canvas.width, context.canvas.height);
  }
}

// Layers on the node

export const hasLayerContent = (layers: readonly DoodleLayer[] | undefined) =>
  (layers ?? []).some((layer) => layer.dataUrl !== '' || layer.strokes.length > 0);

/** The node patch of a layer set: absent without content; a commit also drops a bound trusted asset. */
export function layersPatch(layers: DoodleLayer[], node: CanvasNode, committed: boolean): NodePatch {
  const patch: NodePatch = { doodleLayers: hasLayerContent(layers) ? layers : undefined };
  if (!committed || !node.mediaCertificationAssetId) return patch;
  return { ...patch, ...releasePatch(), mediaCertificationMessage: LAYER_TEXTS.trustReset };
}

/** Layers as persisted while editing the set: absent for an empty list. */
export const storedLayersPatch = (layers: DoodleLayer[]): NodePatch => ({
  doodleLayers: layers.length > 0 ? layers : undefined,
});

// The display list: layers from the top of the stack down, then the base

export function syncDisplayList(order: readonly string[], layers: readonly DoodleLayer[]): string[] {
  const ids = new Set(layers.map((layer) => layer.id));
  const kept = order.filter((entry) => entry !== BASE_ENTRY && ids.has(entry));
  const listed = new Set(kept);
  const added = layers
    .filter((layer) => !listed.has(layer.id))
    .map((layer) => layer.id)
    .reverse();
  return [...added, ...kept, BASE_ENTRY];
}

/** The dragged entry at the target's place; dropped on the base it goes just above it. */
export function moveInDisplayList(order: readonly string[], dragged: string, target: string): string[] {
  const from = order.indexOf(dragged);
  const to = order.indexOf(target);
  if (from < 0 || to < 0 || dragged === BASE_ENTRY || dragged === target) return [...order];
  const next = order.filter((entry) => entry !== dragged);
  const at = target === BASE_ENTRY ? next.length - 1 : to;
  next.splice(at, 0, dragged);
  return next;
}

/** The layers in the list's order, bottom first; null unless every entry names a layer. */
export function layersInDisplayOrder(order: readonly string[], layers: readonly DoodleLayer[]): DoodleLayer[] | null {
  const byId = new Map(layers.map((layer) => [layer.id, layer]));
  const entries = order.filter((entry) => entry !== BASE_ENTRY);
  if (entries.length !== layers.length || entries.some((entry) => !byId.has(entry))) return null;
  return entries.map((entry) => byId.get(entry)!).reverse();
}
