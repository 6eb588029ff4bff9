// An image node made from another node's picture (the note's annotated copy), beside its source.
import { dataUrlToBytes } from '../../foundation/dataUrl';
import { timestampId } from '../../foundation/ids';
import { dataUrlMediaType, isDataUrl } from '../../projects/storagePaths';
import { cloneNodeForCopy, createEdge, createNodeId } from '../factories';
import { displayNodeType, type CanvasEdge, type CanvasNode } from '../model';
import { isUsableSize, type NodeSizeOf } from '../nodeSize';
import { fitMediaDisplaySize } from '../mediaSize';
import { freeSpotForNewNode, type ConstrainPoint } from './placement';

/** World distance from the source's right edge where the search starts. */
export const DERIVED_IMAGE_OFFSET = 40;
export const DERIVED_IMAGE_MIME = 'image/png';

export interface DerivedPicture {
  /** A stored reference (project media or the browser media store), never an inline picture. */
  content: string;
  name: string;
  promptText: string;
  /** The picture's pixel size, when known: the card takes its proportions (a 1:1 crop of a 4:3 image). */
  width?: number;
  height?: number;
}

export function canDeriveImage(source: CanvasNode | undefined): source is CanvasNode {
  if (!source) return false;
  const type = displayNodeType(source.type);
  return (type === 'image' || type === 'video') && (source.content ?? '').trim() !== '';
}

export function planDerivedImage(
  source: CanvasNode,
  picture: DerivedPicture,
  context: {
    nodes: readonly CanvasNode[];
    getNodeWidth: NodeSizeOf;
    getNodeHeight: NodeSizeOf;
    constrain: ConstrainPoint;
  },
): CanvasNode {
  const copy = cloneNodeForCopy(source);
  for (const field of [
    'groupId',
    'groupName',
    'generationError',
    'generationRequestId',
    'mediaTask',
    'noteData',
  ] as const) {
    delete copy[field];
  }
  const sourceWidth = context.getNodeWidth(source);
  const sourceHeight = context.getNodeHeight(source);
  const pictureSize =
    isUsableSize(picture.width) && isUsableSize(picture.height)
      ? { width: picture.width, height: picture.height }
      : null;
  const sized = pictureSize !== null;
  // the card keeps the source's short side, as a still frame keeps the default's
  const size = pictureSize
    ? fitMediaDisplaySize(pictureSize.width, pictureSize.height, Math.min(sourceWidth, sourceHeight))
    : { width: sourceWidth, height: sourceHeight };
  // the source's ratio setting would describe another picture
  if (sized) delete copy.aspectRatio;
  const spot = freeSpotForNewNode(
    { x: source.x + sourceWidth + DERIVED_IMAGE_OFFSET, y: source.y },
    size.width,
    size.height,
    context,
  );
  return {
    ...copy,
    ...(sized ? { width: size.width, height: size.height } : {}),
    id: createNodeId(),
    type: 'image',
    x: spot.x,
    y: spot.y,
    content: picture.content,
    name: picture.name,
    promptText: picture.promptText,
    mediaMimeType: DERIVED_IMAGE_MIME,
    generationStatus: 'success',
  };
}

/** Where a derived picture's bytes go: project media on the desktop, the browser media store in a page. */
export interface DerivedPictureStore {
  isDesktop: boolean;
  projectId: string;
  storeProjectAsset(projectId: string, assetId: string, value: unknown, mimeType?: string): Promise<unknown>;
  putBrowserMedia(blob: Blob, name: string, mimeType: string): Promise<string>;
}

/**
 * Turns an inline picture into a stored reference. A photo-sized data URL inside the node would
 * sit in project.json and its local-storage copy and soon make every save fail.
 */
export async function storeDerivedPicture(
  content: string,
  name: string,
  store: DerivedPictureStore,
  stemPrefix = 'derived_',
): Promise<string> {
  if (!isDataUrl(content)) return content;
  if (store.isDesktop) {
    const stored = await store.storeProjectAsset(
      store.projectId,
      timestampId(stemPrefix, 6),
      content,
      DERIVED_IMAGE_MIME,
    );
    if (typeof stored !== 'string') throw new Error('derived picture was not stored');
    return stored;
  }
  const { mime } = dataUrlMediaType(content);
  const bytes = dataUrlToBytes(content);
  return store.putBrowserMedia(new Blob([bytes as BlobPart], { type: mime }), `${name || 'derived'}.png`, mime);
}

/** The root's state as the derived image reads and writes it. */
export interface DerivedImageTarget {
  getProjectId(): string;
  getNodes(): CanvasNode[];
  getEdges(): CanvasEdge[];
  getNodeWidth: NodeSizeOf;
  getNodeHeight: NodeSizeOf;
  constrain: ConstrainPoint;
  pushUndoSnapshot(): void;
  setNodes(nodes: CanvasNode[]): void;
  setEdgesAndPersist(edges: CanvasEdge[]): void;
  clearSelectionAndPopups(selectedIds: string[]): void;
  storePicture(content: string, name: string): Promise<string>;
}

/** false when the source cannot have one, or the project changed while the picture was stored. */
export async function createDerivedImage(
  target: DerivedImageTarget,
  sourceId: string,
  picture: DerivedPicture,
): Promise<boolean> {
  if (!canDeriveImage(target.getNodes().find((node) => node.id === sourceId))) return false;
  const projectId = target.getProjectId();
  const content = await target.storePicture(picture.content, picture.name);
  const source = target.getNodes().find((node) => node.id === sourceId);
  if (target.getProjectId() !== projectId || !canDeriveImage(source)) return false;
  const made = planDerivedImage(source, { ...picture, content }, { ...target, nodes: target.getNodes() });
  target.pushUndoSnapshot();
  target.setNodes([...target.getNodes(), made]);
  target.setEdgesAndPersist([...target.getEdges(), createEdge(source.id, 'right', made.id)]);
  target.clearSelectionAndPopups([made.id]);
  return true;
}
