// What a command may put into a media node: web and data addresses, or references the project
// already holds. A model must not point a node at a local file or the host's asset protocol.
import type { CanvasNode, CanvasNodeType } from '../canvas/model';
import { BROWSER_MEDIA_PREFIX, PROJECT_ASSET_PREFIX } from '../media/mediaReferences';
import { normalizeProjectAssetPath } from '../projects/storagePaths';
import type { AgentNodeFields } from './commands';

export const AGENT_MEDIA_CONTENT_ERROR = '节点内容只能是 http(s)、data: 地址或本项目已有的素材引用';

/** The parts of history items and asset entries the agent reads; other fields stay unread. */
export type AgentRecord = Readonly<
  Partial<Record<'type' | 'name' | 'nodeName' | 'content' | 'data' | 'prompt' | 'promptText', unknown>>
>;

export interface ProjectMediaSources {
  nodes: readonly CanvasNode[];
  historyItems: readonly AgentRecord[];
  assets: readonly AgentRecord[];
}

const OPEN_ADDRESS = /^(?:https?:\/\/|data:)/i;

function projectReference(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  if (value.startsWith(BROWSER_MEDIA_PREFIX)) return value;
  // exactly as stored: "/assets/…" or "assets/x/" are not the project's references
  if (value.startsWith(PROJECT_ASSET_PREFIX) && normalizeProjectAssetPath(value) === value) return value;
  return null;
}

/** Every `assets/…` and `browser-media://…` reference of the nodes, the history and the shown assets. */
export function collectProjectMediaReferences({ nodes, historyItems, assets }: ProjectMediaSources): Set<string> {
  const known = new Set<string>();
  const add = (value: unknown) => {
    const reference = projectReference(value);
    if (reference) known.add(reference);
  };
  for (const node of nodes) {
    add(node.content);
    for (const track of node.audioTracks ?? []) add(track.url);
  }
  for (const item of historyItems) add(item.content);
  for (const asset of assets) add(asset.data);
  return known;
}

export function isAllowedAgentMedia(value: string, known: ReadonlySet<string>): boolean {
  if (value.trim() === '') return true;
  if (OPEN_ADDRESS.test(value)) return true;
  const reference = projectReference(value);
  return reference !== null && known.has(reference);
}

/** A text node's content is prose; every other content, and a track address on any node type, is media. */
export function agentMediaFieldsAllowed(
  type: CanvasNodeType,
  fields: Pick<AgentNodeFields, 'content' | 'audioTracks'>,
  known: ReadonlySet<string>,
): boolean {
  const contentIsMedia = type !== 'text';
  if (contentIsMedia && fields.content !== undefined && !isAllowedAgentMedia(fields.content, known)) return false;
  return (fields.audioTracks ?? []).every((track) => isAllowedAgentMedia(track.url, known));
}
