// Copy and paste of nodes: what the clipboard keeps, where pasted copies land, and the copying of
// project media when the paste goes into another project than the copy came from.
import { randomBase36 } from '../../foundation/ids';
import { timestampId } from '../../foundation/ids';
import {
  extensionForMimeType,
  mimeTypeForExtension,
  normalizeProjectAssetPath,
  UNKNOWN_EXTENSION,
} from '../../projects/storagePaths';
import { cloneNodeForCopy, COPY_ID_LENGTH, type NodeInsertBatch } from '../factories';
import { getNodesBounds } from '../geometry/bounds';
import type { WorldPoint } from '../geometry/space';
import type { CanvasEdge, CanvasNode } from '../model';
import type { NodeSizeOf } from '../nodeSize';

/** Offset of pasted copies when the pointer is not over the stage. */
export const PASTE_OFFSET = 30;
/** Screen pixels between the pointer and the pasted copies' centre. */
export const PASTE_POINTER_OFFSET = 24;
export const COPIED_NODES_MESSAGE = (count: number) => `已复制 ${count} 个节点`;
export const PASTE_ERROR_MESSAGE = '粘贴节点失败';
export const PASTE_LABEL = 'paste clipboard nodes';

/** Where copied nodes came from: their media lives in that project of that account. */
export interface ClipboardOrigin {
  projectId: string;
  accountScope: string;
}

export interface CanvasClipboard {
  nodes: CanvasNode[];
  edges: CanvasEdge[];
  origin: ClipboardOrigin;
}

const deepCopy = <T>(value: T): T => JSON.parse(JSON.stringify(value)) as T;

/** The selected nodes (run state reset) and every edge touching one of them; null without a selection. */
export function copySelection(
  nodes: readonly CanvasNode[],
  edges: readonly CanvasEdge[],
  selectedIds: readonly string[],
  origin: ClipboardOrigin,
): CanvasClipboard | null {
  const selected = new Set(selectedIds);
  const copied = nodes.filter((node) => selected.has(node.id)).map(cloneNodeForCopy);
  if (copied.length === 0) return null;
  const touching = edges.filter((edge) => selected.has(edge.source) || selected.has(edge.target)).map(deepCopy);
  return { nodes: copied, edges: touching, origin: { ...origin } };
}

export function clipboardHasContent(clipboard: CanvasClipboard | null): clipboard is CanvasClipboard {
  return !!clipboard && (clipboard.nodes.length > 0 || clipboard.edges.length > 0);
}

export interface PastePlacement {
  /** The world point under the last pointer position, when that lies inside the stage. */
  pointer: WorldPoint | null;
  zoom: number;
  getNodeWidth: NodeSizeOf;
  getNodeHeight: NodeSizeOf;
}

/** How far the copies move from where the clipboard's nodes stood. */
export function pasteOffset(clipboard: CanvasClipboard, placement: PastePlacement): { x: number; y: number } {
  const bounds = placement.pointer
    ? getNodesBounds(clipboard.nodes, placement.getNodeWidth, placement.getNodeHeight)
    : null;
  if (!placement.pointer || !bounds) return { x: PASTE_OFFSET, y: PASTE_OFFSET };
  const zoom = Number.isFinite(placement.zoom) && placement.zoom > 0 ? placement.zoom : 1;
  const nudge = PASTE_POINTER_OFFSET / zoom;
  return { x: placement.pointer.x - bounds.centerX + nudge, y: placement.pointer.y - bounds.centerY + nudge };
}

/** Fresh copies with 7-character ids, out of their groups; edges only between pasted nodes. */
export function planPaste(clipboard: CanvasClipboard, placement: PastePlacement): NodeInsertBatch {
  const offset = pasteOffset(clipboard, placement);
  const newIds = new Map<string, string>();
  const nodes = clipboard.nodes.map((node) => {
    const copy = cloneNodeForCopy(node);
    copy.id = randomBase36(COPY_ID_LENGTH);
    copy.x = node.x + offset.x;
    copy.y = node.y + offset.y;
    delete copy.groupId;
    delete copy.groupName;
    newIds.set(node.id, copy.id);
    return copy;
  });
  const edges: CanvasEdge[] = [];
  for (const edge of clipboard.edges) {
    const source = newIds.get(edge.source);
    const target = newIds.get(edge.target);
    if (source && target) edges.push({ ...deepCopy(edge), id: randomBase36(COPY_ID_LENGTH), source, target });
  }
  return { nodes, edges, selectedIds: nodes.map((node) => node.id) };
}

export function isSameOrigin(a: ClipboardOrigin, b: ClipboardOrigin): boolean {
  return a.projectId === b.projectId && a.accountScope === b.accountScope;
}

export interface ProjectAssetCopier {
  readProjectAsset(projectId: string, relativePath: string): Promise<Uint8Array>;
  storeProjectAsset(projectId: string, assetId: string, value: unknown, mimeType?: string): Promise<unknown>;
}

/** The type a copied medium is stored with: the node's own when we know its extension, else the path's. */
function mimeTypeOfCopy(node: Pick<CanvasNode, 'mediaMimeType'>, path: string): string | undefined {
  const own = node.mediaMimeType;
  if (own && extensionForMimeType(own) !== UNKNOWN_EXTENSION) return own;
  const extension = /\.([a-z0-9]{1,8})$/i.exec(path)?.[1];
  return (extension && mimeTypeForExtension(extension)) || own;
}

export interface ProjectMediaCopyOptions {
  /** Prefix of the copies' asset ids. */
  idPrefix?: string;
  /** Given: a failed copy keeps the node's reference and is reported here instead of failing all. */
  onCopyFailed?(path: string, error: unknown): void;
}

/**
 * Copies the project media the nodes refer to from the copy's project into `projectId` and points
 * the nodes at the copies; without `onCopyFailed` any failed read or write fails the whole paste.
 */
export async function copyPastedProjectMedia<T extends Pick<CanvasNode, 'content' | 'mediaMimeType'>>(
  nodes: T[],
  fromProjectId: string,
  projectId: string,
  copier: ProjectAssetCopier,
  { idPrefix = 'paste_', onCopyFailed }: ProjectMediaCopyOptions = {},
): Promise<T[]> {
  const copiedPaths = new Map<string, string>();
  const copyOnce = async (node: T, path: string) => {
    const bytes = await copier.readProjectAsset(fromProjectId, path);
    const stored = await copier.storeProjectAsset(
      projectId,
      timestampId(idPrefix, 6),
      bytes,
      mimeTypeOfCopy(node, path),
    );
    if (typeof stored !== 'string') throw new Error('copied media has no project path');
    return stored;
  };
  const result: T[] = [];
  for (const node of nodes) {
    const path = typeof node.content === 'string' ? normalizeProjectAssetPath(node.content) : null;
    if (!path) {
      result.push(node);
      continue;
    }
    let copiedPath = copiedPaths.get(path);
    if (!copiedPath) {
      try {
        copiedPath = await copyOnce(node, path);
      } catch (error) {
        if (!onCopyFailed) throw error;
        onCopyFailed(path, error);
        result.push(node);
        continue;
      }
      copiedPaths.set(path, copiedPath);
    }
    result.push({ ...node, content: copiedPath });
  }
  return result;
}
