// The stored form of a prompt (segments plus the two derived fields), the upstream nodes a prompt
// can reference, the reading of older text-only prompts and the pruning of lost references.
import { displayNodeType, type CanvasEdge, type CanvasNode, type PromptSegment } from '../canvas/model';
import { nodesById } from '../canvas/graph/nodeIndex';

/** Put after a trailing chip so the caret has a place behind it; never stored. */
export const PROMPT_CARET_ANCHOR = '\u200B';
/** Older prompt texts may have it after "@" and a label. */
export const LEGACY_REFERENCE_JOINER = '\u2060';

export const NODE_TYPE_COLORS: Readonly<Record<string, string>> = Object.freeze({
  text: '#f59e0b',
  image: '#3b82f6',
  video: '#ef4444',
  audio: '#22c55e',
  doodle: '#a855f7',
});
const OTHER_TYPE_COLOR = '#888';

export function referenceColor(type: string): string {
  return Object.prototype.hasOwnProperty.call(NODE_TYPE_COLORS, type) ? NODE_TYPE_COLORS[type] : OTHER_TYPE_COLOR;
}

const stripCaretAnchors = (text: string) => text.split(PROMPT_CARET_ANCHOR).join('');

/**
 * Anchors removed, empty texts dropped, neighbouring texts merged; references kept as they are,
 * duplicates included. Entries of any other shape are dropped, never thrown on.
 */
export function normalizePromptSegments(segments: unknown): PromptSegment[] {
  if (!Array.isArray(segments)) return [];
  const result: PromptSegment[] = [];
  for (const entry of segments as unknown[]) {
    if (!entry || typeof entry !== 'object') continue;
    const segment = entry as Record<string, unknown>;
    if (segment.type === 'reference') {
      if (typeof segment.nodeId === 'string' && segment.nodeId !== '') {
        result.push({ type: 'reference', nodeId: segment.nodeId });
      }
    } else if (segment.type === 'text' && typeof segment.text === 'string') {
      const text = stripCaretAnchors(segment.text);
      if (!text) continue;
      const last = result[result.length - 1];
      if (last?.type === 'text') result[result.length - 1] = { type: 'text', text: last.text + text };
      else result.push({ type: 'text', text });
    }
  }
  return result;
}

/** The texts joined without separator, anchors removed. */
export function promptPlainText(segments: readonly PromptSegment[]): string {
  return stripCaretAnchors(segments.map((segment) => (segment.type === 'text' ? segment.text : '')).join(''));
}

/** Referenced node ids, each once, in order of first use. */
export function promptReferenceIds(segments: readonly PromptSegment[]): string[] {
  const ids = new Set<string>();
  for (const segment of segments) if (segment.type === 'reference') ids.add(segment.nodeId);
  return [...ids];
}

export type PromptFieldsPatch = Required<Pick<CanvasNode, 'promptSegments' | 'promptText' | 'promptReferenceNodeIds'>>;

/** The three prompt fields, always written together. */
export function promptFieldsPatch(segments: readonly PromptSegment[]): PromptFieldsPatch {
  const normalized = normalizePromptSegments(segments);
  return {
    promptSegments: normalized,
    promptText: promptPlainText(normalized),
    promptReferenceNodeIds: promptReferenceIds(normalized),
  };
}

/**
 * The prompt with a trimmed text added at its end, on a new line unless the prompt is empty or
 * already ends in white space; null for a blank text.
 */
export function appendTextSegment(segments: readonly PromptSegment[], text: string): PromptSegment[] | null {
  const addition = text.trim();
  if (!addition) return null;
  const last = segments[segments.length - 1];
  const joined = segments.length === 0 || (last?.type === 'text' && /\s$/.test(last.text));
  return normalizePromptSegments([...segments, { type: 'text', text: joined ? addition : `\n${addition}` }]);
}

const REFERENCE_SOURCE_TYPES = new Set(['text', 'image', 'video', 'audio', 'doodle']);
const isBlank = (value: unknown) => typeof value !== 'string' || value.trim() === '';

/** A node a prompt can reference: a content type with some content or prompt text. */
export function isReferenceSourceNode(node: CanvasNode): boolean {
  return REFERENCE_SOURCE_TYPES.has(displayNodeType(node.type)) && !(isBlank(node.content) && isBlank(node.promptText));
}

export interface UpstreamReference extends CanvasNode {
  content: string;
  label: string;
  color: string;
  /** 1-based number within its kind (doodles count as images). */
  index: number;
}

/** Dictionary key of a reference's label, by the node's type. */
export function referenceLabelKey(type: string): 'text' | 'image' | 'video' | 'audio' {
  const shown = type === 'doodle' ? 'image' : type;
  return shown === 'text' || shown === 'video' || shown === 'audio' ? shown : 'image';
}

/** The sources of the edges into `nodeId`, in edge order, numbered per kind. */
export function upstreamReferences(
  nodeId: string,
  allNodes: readonly CanvasNode[],
  edges: readonly CanvasEdge[],
  labelText: (key: 'text' | 'image' | 'video' | 'audio') => string,
): UpstreamReference[] {
  const byId = nodesById(allNodes);
  const counters = new Map<string, number>();
  const references: UpstreamReference[] = [];
  for (const edge of edges) {
    if (edge.target !== nodeId) continue;
    const source = byId.get(edge.source);
    if (!source || !isReferenceSourceNode(source)) continue;
    const key = referenceLabelKey(displayNodeType(source.type));
    const index = (counters.get(key) ?? 0) + 1;
    counters.set(key, index);
    references.push({
      ...source,
      content: !isBlank(source.content) ? source.content! : (source.promptText ?? ''),
      label: `${labelText(key)}${index}`,
      color: referenceColor(displayNodeType(source.type)),
      index,
    });
  }
  return references;
}

/**
 * Ids of the existing sources of edges into `nodeId`. Pruning keeps references to these even when
 * the source went blank, so a connected text node emptied to be retyped keeps its chip.
 */
export function connectedSourceIds(
  nodeId: string,
  allNodes: readonly CanvasNode[],
  edges: readonly CanvasEdge[],
): string[] {
  const existing = nodesById(allNodes);
  const ids = new Set<string>();
  for (const edge of edges) if (edge.target === nodeId && existing.has(edge.source)) ids.add(edge.source);
  return [...ids];
}

const WHITE_SPACE = /\s/;

/** Every "@" + label (taken literally) + optional joiner + following white space removed. */
export function stripReferenceLabel(text: string, label: string): string {
  const mark = `@${label}`;
  let result = '';
  let from = 0;
  for (let at = text.indexOf(mark); at !== -1; at = text.indexOf(mark, from)) {
    result += text.slice(from, at);
    let end = at + mark.length;
    if (text[end] === LEGACY_REFERENCE_JOINER) end += 1;
    while (end < text.length && WHITE_SPACE.test(text[end])) end += 1;
    from = end;
  }
  result += text.slice(from);
  return result.replace(/[ \t]{2,}/g, ' ').replace(/^\s+/, '');
}

/** A prompt stored before segments existed: found labels become leading references. */
export function readLegacyPromptSegments(
  promptText: string | undefined,
  promptReferenceNodeIds: readonly string[] | undefined,
  references: readonly UpstreamReference[],
): PromptSegment[] {
  let text = typeof promptText === 'string' ? promptText : '';
  const found = references
    .map((reference) => ({ reference, at: text.indexOf(`@${reference.label}`) }))
    .filter((match) => match.at !== -1)
    .sort((a, b) => a.at - b.at);
  const segments: PromptSegment[] = [];
  if (found.length > 0) {
    for (const { reference } of found) {
      text = stripReferenceLabel(text, reference.label);
      segments.push({ type: 'reference', nodeId: reference.id });
    }
  } else if (Array.isArray(promptReferenceNodeIds)) {
    const upstream = new Set(references.map((reference) => reference.id));
    for (const id of promptReferenceNodeIds) {
      if (typeof id === 'string' && upstream.has(id)) segments.push({ type: 'reference', nodeId: id });
    }
  }
  if (text) segments.push({ type: 'text', text });
  return normalizePromptSegments(segments);
}

/** The node's own segments when it has any, else the legacy reading of its prompt text. */
export function effectivePromptSegments(
  node: Pick<CanvasNode, 'promptSegments' | 'promptText' | 'promptReferenceNodeIds'>,
  references: readonly UpstreamReference[],
): PromptSegment[] {
  if (Array.isArray(node.promptSegments) && node.promptSegments.length > 0) {
    return normalizePromptSegments(node.promptSegments);
  }
  return readLegacyPromptSegments(node.promptText, node.promptReferenceNodeIds, references);
}

/** The segments without references to nodes outside `keptIds`; null when nothing goes. */
export function pruneLostReferences(
  segments: readonly PromptSegment[],
  keptIds: ReadonlySet<string>,
): PromptSegment[] | null {
  const remaining = segments.filter((segment) => segment.type !== 'reference' || keptIds.has(segment.nodeId));
  return remaining.length === segments.length ? null : normalizePromptSegments(remaining);
}

/** The segments without any reference to `nodeId`. */
export function withoutReference(segments: readonly PromptSegment[], nodeId: string): PromptSegment[] {
  return normalizePromptSegments(
    segments.filter((segment) => segment.type !== 'reference' || segment.nodeId !== nodeId),
  );
}
