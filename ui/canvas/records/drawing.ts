// Notes and drawing layers as stored on a node, and their readers. A reader drops entries it cannot
// use and never throws: a project file may hold anything.

export interface DrawPoint {
  x: number;
  y: number;
}

/** Kinds a note may hold; the overlay makes "freehand" and "rect" only. */
export type NoteStrokeKind = 'freehand' | 'rect' | 'text' | 'arrow' | 'selection';

export interface NoteStroke {
  id: string;
  kind: NoteStrokeKind;
  /** In the note box: 0 to 1000 on both axes. */
  points: DrawPoint[];
  color: string;
  /** 2 to 12. */
  size: number;
  opacity: number;
  filled?: boolean;
  fillOpacity?: number;
  text?: string;
}

export interface NoteData {
  text: string;
  strokes: NoteStroke[];
  workflow: 'annotation';
  collapsed: false;
  updatedAt: number;
}

export interface MediaDrawStroke {
  id: string;
  kind: 'freehand' | 'rect';
  /** Pixels of the picture box the layer was drawn in (its `strokeSurface`). */
  points: DrawPoint[];
  color: string;
  size: number;
  /** 0.1 to 1. */
  opacity: number;
}

export interface DoodleLayer {
  id: string;
  name: string;
  /** A PNG data URL of the rendered strokes, or "" while there is none. */
  dataUrl: string;
  visible: boolean;
  strokes: MediaDrawStroke[];
  /** The picture box at zoom 1 the points were taken in; absent: the box they are shown in. */
  strokeSurface?: { width: number; height: number };
}

export const NOTE_BOX_SIZE = 1000;
export const NOTE_STROKE_SIZE = { min: 2, max: 12 } as const;
export const MEDIA_STROKE_OPACITY = { min: 0.1, max: 1 } as const;
const NOTE_KINDS = new Set<string>(['freehand', 'rect', 'text', 'arrow', 'selection']);

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));
const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);
const text = (value: unknown, fallback = '') => (typeof value === 'string' ? value : fallback);
const list = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);

function readPoints(value: unknown, high: number): DrawPoint[] {
  const points: DrawPoint[] = [];
  for (const entry of list(value)) {
    if (!isRecord(entry) || !finite(entry.x) || !finite(entry.y)) continue;
    points.push({ x: clamp(entry.x, 0, high), y: clamp(entry.y, 0, high) });
  }
  return points;
}

export function readNoteStroke(value: unknown): NoteStroke | null {
  if (!isRecord(value) || typeof value.id !== 'string' || !NOTE_KINDS.has(text(value.kind))) return null;
  const points = readPoints(value.points, NOTE_BOX_SIZE);
  if (points.length === 0) return null;
  const stroke: NoteStroke = {
    id: value.id,
    kind: value.kind as NoteStrokeKind,
    points,
    color: text(value.color, '#ff3158'),
    size: clamp(finite(value.size) ? value.size : 5, NOTE_STROKE_SIZE.min, NOTE_STROKE_SIZE.max),
    opacity: clamp(finite(value.opacity) ? value.opacity : 1, 0, 1),
  };
  if (typeof value.filled === 'boolean') stroke.filled = value.filled;
  if (finite(value.fillOpacity)) stroke.fillOpacity = clamp(value.fillOpacity, 0, 1);
  if (typeof value.text === 'string') stroke.text = value.text;
  return stroke;
}

/** A stored note, or undefined when there is none worth keeping. */
export function readNoteData(value: unknown): NoteData | undefined {
  if (!isRecord(value)) return undefined;
  return {
    text: text(value.text),
    strokes: list(value.strokes).flatMap((entry) => readNoteStroke(entry) ?? []),
    workflow: 'annotation',
    collapsed: false,
    updatedAt: finite(value.updatedAt) ? value.updatedAt : 0,
  };
}

export function readMediaDrawStroke(value: unknown): MediaDrawStroke | null {
  if (!isRecord(value) || typeof value.id !== 'string') return null;
  if (value.kind !== 'freehand' && value.kind !== 'rect') return null;
  const points = readPoints(value.points, Number.MAX_SAFE_INTEGER);
  if (points.length === 0) return null;
  return {
    id: value.id,
    kind: value.kind,
    points,
    color: /^#[0-9a-f]{6}$/i.test(text(value.color)) ? text(value.color) : '#ff0000',
    size: finite(value.size) && value.size > 0 ? value.size : 3,
    opacity: clamp(finite(value.opacity) ? value.opacity : 1, MEDIA_STROKE_OPACITY.min, MEDIA_STROKE_OPACITY.max),
  };
}

/** Only inline pictures are drawn as layer pictures; anything else is read as none. */
const layerPicture = (value: unknown) => (typeof value === 'string' && value.startsWith('data:image/') ? value : '');

export function readDoodleLayers(value: unknown): DoodleLayer[] {
  const layers: DoodleLayer[] = [];
  for (const entry of list(value)) {
    if (!isRecord(entry) || typeof entry.id !== 'string' || entry.id === '') continue;
    const layer: DoodleLayer = {
      id: entry.id,
      name: text(entry.name),
      dataUrl: layerPicture(entry.dataUrl),
      visible: entry.visible !== false,
      strokes: list(entry.strokes).flatMap((stroke) => readMediaDrawStroke(stroke) ?? []),
    };
    const surface = entry.strokeSurface;
    if (
      isRecord(surface) &&
      finite(surface.width) &&
      finite(surface.height) &&
      surface.width > 0 &&
      surface.height > 0
    ) {
      layer.strokeSurface = { width: surface.width, height: surface.height };
    }
    layers.push(layer);
  }
  return layers;
}
