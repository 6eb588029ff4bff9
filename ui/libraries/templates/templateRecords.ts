// Workflow templates as local storage keeps them (one list for every project, newest saved first),
// and the plain rules of capturing, ranking and searching them.
import { timestampId } from '../../foundation/ids';
import { readScopedStorage, safeSetItem, scopedStorageKey } from '../../foundation/storage';
import { SCOPED_KEYS } from '../../foundation/storageKeys';
import {
  displayNodeType,
  LEGACY_AVATAR_VIDEO_TYPE,
  NODE_TYPES,
  type CanvasEdge,
  type CanvasNode,
  type CanvasNodeType,
} from '../../canvas/model';

export const TEMPLATE_NODE_FIELDS = [
  'id',
  'type',
  'x',
  'y',
  'width',
  'height',
  'content',
  'name',
  'promptText',
  'groupId',
  'groupName',
  'groupColor',
  'aspectRatio',
  'resolution',
  'previewStatus',
] as const satisfies ReadonlyArray<keyof CanvasNode>;

export type TemplateNode = Pick<CanvasNode, 'id' | 'type' | 'x' | 'y'> &
  Partial<Pick<CanvasNode, (typeof TEMPLATE_NODE_FIELDS)[number]>>;
export type TemplateEdge = Pick<CanvasEdge, 'id' | 'source' | 'target' | 'sourceHandle' | 'targetHandle'>;

export interface TemplateRecord {
  id: string;
  name: string;
  preview?: string;
  category?: string;
  nodes: TemplateNode[];
  edges: TemplateEdge[];
  createdAt: number;
  lastUsedAt?: number;
  /** The project the template was saved in: its `assets/…` contents live there. */
  sourceProjectId?: string;
}

export type NewTemplate = Omit<TemplateRecord, 'id' | 'createdAt'>;

export const RECENT_TEMPLATE_LIMIT = 8;
const TEMPLATE_ID_SUFFIX_LENGTH = 4;

export const newTemplateId = () => timestampId('template_', TEMPLATE_ID_SUFFIX_LENGTH);

const KNOWN_NODE_TYPES: ReadonlySet<string> = new Set<string>([...NODE_TYPES, LEGACY_AVATAR_VIDEO_TYPE]);

const isObject = (value: unknown): value is Record<string, unknown> =>
  !!value && typeof value === 'object' && !Array.isArray(value);

function readTemplateNode(value: unknown): TemplateNode | null {
  if (!isObject(value)) return null;
  const { id, type, x, y } = value;
  if (typeof id !== 'string' || typeof type !== 'string' || !KNOWN_NODE_TYPES.has(type)) return null;
  if (typeof x !== 'number' || !Number.isFinite(x) || typeof y !== 'number' || !Number.isFinite(y)) return null;
  return pickFields(value, TEMPLATE_NODE_FIELDS) as TemplateNode;
}

const EDGE_FIELDS = ['id', 'source', 'target', 'sourceHandle', 'targetHandle'] as const;

function pickFields<K extends string>(
  source: Record<string, unknown>,
  fields: readonly K[],
): Partial<Record<K, unknown>> {
  const picked: Partial<Record<K, unknown>> = {};
  for (const field of fields) if (source[field] !== undefined) picked[field] = source[field];
  return picked;
}

/** One stored template; null when it has no node list. Bad nodes leave with their edges. */
export function readTemplateRecord(value: unknown): TemplateRecord | null {
  if (!isObject(value) || !Array.isArray(value.nodes) || typeof value.id !== 'string') return null;
  const nodes = value.nodes.map(readTemplateNode).filter((node): node is TemplateNode => node !== null);
  const ids = new Set(nodes.map((node) => node.id));
  const edges = (Array.isArray(value.edges) ? value.edges : [])
    .filter(isObject)
    .filter((edge) => typeof edge.id === 'string' && ids.has(edge.source as string) && ids.has(edge.target as string))
    .map((edge) => pickFields(edge, EDGE_FIELDS) as TemplateEdge);
  const record: TemplateRecord = {
    id: value.id,
    name: typeof value.name === 'string' ? value.name : '',
    nodes,
    edges,
    createdAt: typeof value.createdAt === 'number' && Number.isFinite(value.createdAt) ? value.createdAt : 0,
  };
  if (typeof value.preview === 'string') record.preview = value.preview;
  if (typeof value.category === 'string') record.category = value.category;
  if (typeof value.lastUsedAt === 'number' && Number.isFinite(value.lastUsedAt)) record.lastUsedAt = value.lastUsedAt;
  if (typeof value.sourceProjectId === 'string') record.sourceProjectId = value.sourceProjectId;
  return record;
}

export function parseStoredTemplates(raw: string | null): TemplateRecord[] {
  let parsed: unknown;
  try {
    parsed = raw === null ? [] : JSON.parse(raw);
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  return parsed.map(readTemplateRecord).filter((record): record is TemplateRecord => record !== null);
}

export const readStoredTemplates = () => parseStoredTemplates(readScopedStorage(SCOPED_KEYS.templates));

/** Whether the list was kept; a refused write (quota) leaves it for this run only. */
export function writeStoredTemplates(templates: readonly TemplateRecord[]): boolean {
  return safeSetItem(scopedStorageKey(SCOPED_KEYS.templates), JSON.stringify(templates));
}

/** The marquee set when it holds two or more, else the selection when it does; else none. */
export function templateCandidates(boxSelected: readonly string[], selected: readonly string[]): string[] {
  if (boxSelected.length >= 2) return [...boxSelected];
  if (selected.length >= 2) return [...selected];
  return [];
}

const isVisualType = (type: CanvasNodeType) => {
  const shown = displayNodeType(type);
  return shown === 'image' || shown === 'video';
};

/** The first image or video node's content when it is non-empty text. */
export function pickTemplatePreview(nodes: readonly TemplateNode[]): string | undefined {
  const node = nodes.find((entry) => isVisualType(entry.type) && typeof entry.content === 'string' && entry.content);
  return node?.content;
}

export function captureTemplate({
  nodes,
  edges,
  nodeIds,
}: {
  nodes: readonly CanvasNode[];
  edges: readonly CanvasEdge[];
  nodeIds: readonly string[];
}): { nodes: TemplateNode[]; edges: TemplateEdge[]; preview?: string } {
  const wanted = new Set(nodeIds);
  const captured = nodes
    .filter((node) => wanted.has(node.id))
    .map(
      (node) =>
        structuredClone(pickFields(node as unknown as Record<string, unknown>, TEMPLATE_NODE_FIELDS)) as TemplateNode,
    );
  const capturedEdges = edges
    .filter((edge) => wanted.has(edge.source) && wanted.has(edge.target))
    .map((edge) => pickFields(edge as unknown as Record<string, unknown>, EDGE_FIELDS) as TemplateEdge);
  const preview = pickTemplatePreview(captured);
  return preview === undefined
    ? { nodes: captured, edges: capturedEdges }
    : { nodes: captured, edges: capturedEdges, preview };
}

const lastTouched = (template: TemplateRecord) => template.lastUsedAt ?? template.createdAt;

export function recentTemplates(templates: readonly TemplateRecord[], limit = RECENT_TEMPLATE_LIMIT): TemplateRecord[] {
  return [...templates].sort((a, b) => lastTouched(b) - lastTouched(a)).slice(0, limit);
}

export function filterTemplates(templates: readonly TemplateRecord[], search: string): TemplateRecord[] {
  const needle = search.trim().toLowerCase();
  if (!needle) return [...templates];
  return templates.filter(
    (template) =>
      template.name.toLowerCase().includes(needle) || (template.category ?? '').toLowerCase().includes(needle),
  );
}
