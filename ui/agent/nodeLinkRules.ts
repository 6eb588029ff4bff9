// Which node types may be created downstream of a source node: the connection menu and the agent
// read the same table.
import type { CanvasNodeKind } from '../canvas/model';

export const DOWNSTREAM_NODE_TYPES: Readonly<Record<string, readonly CanvasNodeKind[]>> = Object.freeze({
  text: ['text', 'image', 'video', 'audio', '3d'],
  image: ['text', 'image', 'video', 'doodle', '3d'],
  doodle: ['text', 'image', 'video', 'doodle', '3d'],
  video: ['text', 'video'],
  audio: ['audio', 'video'],
  '3d': ['image', 'video'],
  avatar_video: [],
});

const NONE: readonly CanvasNodeKind[] = [];

/** The table's row; empty for types it does not list. */
export function downstreamTypesFor(type: string): readonly CanvasNodeKind[] {
  return Object.hasOwn(DOWNSTREAM_NODE_TYPES, type) ? DOWNSTREAM_NODE_TYPES[type] : NONE;
}

/** Doodles are pictures and avatar videos are videos for every linking rule. */
export function normalizeNodeMediaType(type: string): string {
  if (type === 'doodle') return 'image';
  if (type === 'avatar_video') return 'video';
  return type;
}

const PICTURE_LIKE = new Set(['image', '3d']);
const STILL_LIKE = new Set(['text', 'image', '3d']);

/** The types offered for a connection dragged from these sources (their types as stored). */
export function downstreamTypesForSources(types: readonly string[]): readonly CanvasNodeKind[] {
  if (types.length <= 1) return downstreamTypesFor(types[0] ?? 'text');
  const mapped = types.map(normalizeNodeMediaType);
  if (mapped.some((type) => type === 'video' || type === 'audio')) return ['video'];
  if (mapped.some((type) => PICTURE_LIKE.has(type)) && mapped.every((type) => STILL_LIKE.has(type))) {
    return ['image', 'video'];
  }
  return downstreamTypesFor(mapped[0]);
}
