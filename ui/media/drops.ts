// Plain rules of drops onto the canvas: the in-page payload, where a drop lands, which files and
// paths can become nodes and how several dropped files are laid out.
import { isAudioFile, isImageFile, isTextDocumentFile, isVideoFile } from './mediaKinds';

/** The data type of an in-page drag; text drags carry the same JSON after `DRAG_PAYLOAD_TEXT_PREFIX`. */
export const DRAG_PAYLOAD_TYPE = 'application/x-zelk-ai-studio-item';
export const DRAG_PAYLOAD_TEXT_PREFIX = 'zelk-ai-studio-item:';

export const DRAG_PAYLOAD_TYPES = ['text', 'image', 'video', 'audio'] as const;
export type DragPayloadType = (typeof DRAG_PAYLOAD_TYPES)[number];

export interface DragPayload {
  type: DragPayloadType;
  /** The text itself, or a media reference. */
  content: string;
  nodeName?: string;
  assetId?: string;
  previewUrl?: string;
  promptText?: string;
  modelId?: string;
  requestModelId?: string;
  actualModelId?: string;
  historyModelUnavailable?: boolean;
}

/** Where a drop's payload came from; written into the logs. */
export type PayloadSource = 'dataTransfer' | 'files' | 'library-ref';

export const DRAG_PAYLOAD_MESSAGES = {
  notObject: 'Invalid imported content payload',
  unsupportedType: 'Unsupported imported content payload type',
  missingContent: 'Imported content payload is missing content',
} as const;

export function serializeDragPayload(payload: DragPayload): string {
  return JSON.stringify(payload);
}

type PayloadTransfer = Pick<DataTransfer, 'getData'>;

const readData = (transfer: PayloadTransfer, type: string) => {
  try {
    return transfer.getData(type);
  } catch {
    return '';
  }
};

/** The payload text of a data transfer: our own type, then JSON, then the prefixed plain text. */
export function readDragPayloadText(transfer: PayloadTransfer | null | undefined): string | null {
  if (!transfer) return null;
  const own = readData(transfer, DRAG_PAYLOAD_TYPE);
  if (own) return own;
  const json = readData(transfer, 'application/json');
  if (json) return json;
  const plain = readData(transfer, 'text/plain');
  return plain.startsWith(DRAG_PAYLOAD_TEXT_PREFIX) ? plain.slice(DRAG_PAYLOAD_TEXT_PREFIX.length) : null;
}

const STRING_FIELDS = [
  'nodeName',
  'assetId',
  'previewUrl',
  'promptText',
  'modelId',
  'requestModelId',
  'actualModelId',
] as const;

/** Throws the payload's fault; optional fields of the wrong kind are left out. */
export function parseDragPayload(text: string): DragPayload {
  const value: unknown = JSON.parse(text);
  if (typeof value !== 'object' || value === null || Array.isArray(value)) {
    throw new Error(DRAG_PAYLOAD_MESSAGES.notObject);
  }
  const record = value as Record<string, unknown>;
  if (!DRAG_PAYLOAD_TYPES.includes(record.type as DragPayloadType)) {
    throw new Error(DRAG_PAYLOAD_MESSAGES.unsupportedType);
  }
  if (typeof record.content !== 'string') throw new Error(DRAG_PAYLOAD_MESSAGES.missingContent);
  const payload: DragPayload = { type: record.type as DragPayloadType, content: record.content };
  for (const field of STRING_FIELDS) {
    const item = record[field];
    if (typeof item === 'string') payload[field] = item;
  }
  if (typeof record.historyModelUnavailable === 'boolean') {
    payload.historyModelUnavailable = record.historyModelUnavailable;
  }
  return payload;
}

export interface DropPoint {
  x: number;
  y: number;
  isInsideCanvas: boolean;
}

interface InsideFlag {
  isInsideCanvas: boolean;
}

export interface DropPointInput {
  clientX: number;
  clientY: number;
  /** The canvas reading of the pointer. */
  preferredDropPoint: InsideFlag | null | undefined;
  /** The canvas reading of the last pointer seen inside the canvas. */
  rememberedDropPoint: InsideFlag | null | undefined;
  rememberedClientPoint: { x: number; y: number } | null | undefined;
}

/** The pointer when it is inside the canvas, else the last in-canvas pointer, else none. */
export function resolveDropClientPoint(input: DropPointInput): DropPoint | null {
  if (input.preferredDropPoint?.isInsideCanvas) {
    return { x: input.clientX, y: input.clientY, isInsideCanvas: true };
  }
  const remembered = input.rememberedClientPoint;
  if (input.rememberedDropPoint?.isInsideCanvas && remembered) {
    return { x: remembered.x, y: remembered.y, isInsideCanvas: true };
  }
  return null;
}

/** As `resolveDropClientPoint`, falling back to the canvas centre (marked as outside). */
export function resolveDropPoint(input: DropPointInput & { fallbackCenter: { x: number; y: number } }): DropPoint {
  return (
    resolveDropClientPoint(input) ?? { x: input.fallbackCenter.x, y: input.fallbackCenter.y, isInsideCanvas: false }
  );
}

type NamedFile = Pick<File, 'name' | 'type'>;

const isImportableFile = (file: NamedFile) =>
  isTextDocumentFile(file) || isImageFile(file) || isVideoFile(file) || isAudioFile(file);

export function filterImportableFiles<T extends NamedFile>(files: readonly T[]): T[] {
  return files.filter(isImportableFile);
}

/** The last segment of a path, after the last slash or backslash. */
export function lastPathSegment(path: string): string {
  const segments = path.split(/[\\/]/);
  return segments[segments.length - 1] ?? '';
}

/** A dropped path is judged by its name alone: the host has not read it yet. */
export function isImportableFilePath(path: string): boolean {
  const name = lastPathSegment(path);
  return name !== '' && isImportableFile({ name, type: '' });
}

export const DROP_SPREAD = {
  perRow: 4,
  columnGap: 339,
  /** Rows sit closer than columns: most dropped media is wider than tall. */
  rowGap: 339 * 0.8,
} as const;

/** The world centre of the i-th of n dropped files, the block centred on (x, y), four to a row. */
export function spreadDropPosition(index: number, count: number, x: number, y: number): { x: number; y: number } {
  const { perRow, columnGap, rowGap } = DROP_SPREAD;
  const columns = Math.min(count, perRow);
  const rows = Math.ceil(count / perRow);
  return {
    x: x + (index % perRow) * columnGap - ((columns - 1) * columnGap) / 2,
    y: y + Math.floor(index / perRow) * rowGap - ((rows - 1) * rowGap) / 2,
  };
}

export interface DomDropContent {
  files: File[];
  payload: string | null;
  payloadSource: PayloadSource;
}

/** The files of a drop (its items of kind "file" when it lists none) and its payload. */
export function readDomDropContent(event: Pick<DragEvent, 'dataTransfer'>): DomDropContent {
  const transfer = event.dataTransfer;
  let files = transfer?.files ? Array.from(transfer.files) : [];
  if (files.length === 0 && transfer?.items) {
    files = Array.from(transfer.items)
      .filter((item) => item.kind === 'file')
      .map((item) => item.getAsFile())
      .filter((file): file is File => file !== null);
  }
  const payload = readDragPayloadText(transfer);
  return { files, payload, payloadSource: payload ? 'dataTransfer' : 'files' };
}

/** A dropped file's node name: its name without the last extension ("a.b.txt" → "a.b"). */
export function fileNameStem(name: string): string {
  const stem = name.replace(/\.[^./\\]*$/, '');
  return stem === '' ? name : stem;
}
