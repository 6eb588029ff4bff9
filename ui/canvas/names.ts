// Automatic node names ("video 0703-3": type word, local MMDD, serial per day) and file-name stems.
import { now } from '../foundation/clock';
import { displayNodeType, NODE_TYPES, type CanvasNode, type CanvasNodeType } from './model';

/** Names longer than this look machine-made and are replaced by an automatic name. */
export const MAX_KEPT_NODE_NAME_LENGTH = 40;
/** File-name stems are cut to this many characters. */
export const MAX_FILE_NAME_STEM_LENGTH = 96;

/** Names that say nothing beyond the node's type. */
const GENERIC_NODE_NAMES: ReadonlySet<string> = new Set([
  '',
  'text',
  'image',
  'video',
  'audio',
  'doodle',
  '3d',
  '文本',
  '图片',
  '视频',
  '音频',
  '涂鸦',
  '文本节点',
  '图片节点',
  '视频节点',
  '音频节点',
  '涂鸦节点',
  '3d 节点',
  '图片生成',
  '视频生成',
  '图像生成',
  '已生成图像',
]);

const NAMEABLE_TYPES: ReadonlySet<string> = new Set(NODE_TYPES);
const TYPE_WORD = '(?:text|image|video|audio|doodle|3d)';
const BARE_SERIAL = /^\d{4}-\d+$/;
const AUTOMATIC_NAME = new RegExp(`^${TYPE_WORD} \\d{4}-\\d+$`, 'i');
const FILE_EXTENSION = '(?:\\.[a-z0-9]+)?';
const MACHINE_MADE_NAMES: readonly RegExp[] = [
  // UUID-like
  new RegExp(`^[0-9a-f]{8}-[0-9a-f-]{20,}${FILE_EXTENSION}$`, 'i'),
  // generator output such as "image_result-1719999999999"
  new RegExp(`^(?:image|video|audio|text|doodle)[_-].*-\\d{8,}${FILE_EXTENSION}$`, 'i'),
  // dated download names such as "2024-07-ab12-20240703-1234"
  new RegExp(`^\\d{4}-\\d+-[a-z0-9]{4,}-\\d{8}-\\d{4,}${FILE_EXTENSION}$`, 'i'),
];

const twoDigits = (value: number) => String(value).padStart(2, '0');

/** Local month and day of the date, "0703" for 3 July. */
export function autoNameDay(date: Date): string {
  return `${twoDigits(date.getMonth() + 1)}${twoDigits(date.getDate())}`;
}

const today = () => new Date(now());

/** A stored name as text: records from files may hold anything there. */
const nameText = (name: unknown): string => (typeof name === 'string' ? name : '');

function isNameable(type: CanvasNodeType): boolean {
  return NAMEABLE_TYPES.has(displayNodeType(type));
}

function daySerialReader(day: string): (name: string | undefined) => number {
  const pattern = new RegExp(`^(?:${TYPE_WORD} )?${day}-(\\d+)$`, 'i');
  return (name) => {
    const match = pattern.exec(nameText(name).trim());
    const serial = match ? Number(match[1]) : 0;
    // A serial too large to count on exactly would repeat or print in exponent form.
    return Number.isSafeInteger(serial) ? serial : 0;
  };
}

/** The serial of an automatic name of the given day ("video 0703-3" → 3 for "0703"), else 0. */
export function daySerialOfName(name: string | undefined, day: string): number {
  return daySerialReader(day)(name);
}

function largestDaySerial(nodes: readonly CanvasNode[], day: string): number {
  const serialOf = daySerialReader(day);
  let largest = 0;
  for (const node of nodes) largest = Math.max(largest, serialOf(node.name));
  return largest;
}

function automaticName(type: CanvasNodeType, day: string, serial: number): string {
  return `${displayNodeType(type)} ${day}-${serial}`;
}

export function nextAutoNodeName(nodes: readonly CanvasNode[], type: CanvasNodeType, date: Date = today()): string {
  const day = autoNameDay(date);
  return automaticName(type, day, largestDaySerial(nodes, day) + 1);
}

/** Whether the node's name says nothing of its own and may be replaced by an automatic name. */
export function shouldAutoRenameNode(node: Pick<CanvasNode, 'type' | 'name'>): boolean {
  if (!isNameable(node.type)) return false;
  const name = nameText(node.name).trim();
  if (GENERIC_NODE_NAMES.has(name.toLowerCase())) return true;
  if (BARE_SERIAL.test(name) || AUTOMATIC_NAME.test(name)) return false;
  if (MACHINE_MADE_NAMES.some((pattern) => pattern.test(name))) return true;
  return Array.from(name).length > MAX_KEPT_NODE_NAME_LENGTH || /[\r\n]/.test(name);
}

/**
 * Gives every node with a generic or machine-made name the next automatic name of the day, and a
 * bare serial ("0703-2") its type word. Returns the very same list when nothing changed.
 */
export function normalizeNodeNames(nodes: CanvasNode[], date: Date = today()): CanvasNode[] {
  const day = autoNameDay(date);
  let serial = largestDaySerial(nodes, day);
  let changed = false;
  const result = nodes.map((node) => {
    const name = nameText(node.name).trim();
    let next: string | undefined;
    if (isNameable(node.type) && BARE_SERIAL.test(name)) next = `${displayNodeType(node.type)} ${name}`;
    else if (shouldAutoRenameNode(node)) next = automaticName(node.type, day, ++serial);
    if (next === undefined || next === node.name) return node;
    changed = true;
    return { ...node, name: next };
  });
  return changed ? result : nodes;
}

/** A name usable as a file name: no extension, no path or reserved characters, at most 96 characters. */
export function toFileNameStem(name: string | undefined, fallback: string): string {
  const trimmed = (name ?? '').trim();
  const stem = (trimmed === '' ? fallback : trimmed)
    .replace(/\.[a-z0-9]{2,5}$/i, '')
    .replace(/[\\/:*?"<>|]/g, '_')
    .replace(/\s+/g, ' ')
    .replace(/[. ]+$/, '')
    .trim();
  return Array.from(stem === '' ? fallback : stem)
    .slice(0, MAX_FILE_NAME_STEM_LENGTH)
    .join('');
}
