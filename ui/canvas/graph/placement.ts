// Where the three ways of adding a node put it, and the edges a node made from a connection gets.
import { createEdge, createNodeInsertBatch, VIDEO_NODE_DEFAULTS, type NodeInsertBatch } from '../factories';
import { findFreeNodeSpot, NEW_NODE_GAP, type SpotPoint } from '../geometry/freeSpot';
import { stageToWorld, type StagePoint, type WorldPoint } from '../geometry/space';
import { displayNodeType, type CanvasEdge, type CanvasNode, type CanvasNodeType } from '../model';
import { defaultHeightForType, type DefaultNodeSizes, type NodeSizeOf } from '../nodeSize';
import { checkReferenceCapacityInTurn } from './referenceCapacity';

/** World distance between the connect menu's point and the node made from it. */
export const CONNECTION_NODE_OFFSET = 32;
/** The stand-in target a video made from a connection is probed with before it exists. */
export const CAPACITY_PROBE_NODE_ID = '__zelk-video-reference-capacity-check__';

export type ConstrainPoint = (point: SpotPoint, width: number, height: number) => SpotPoint;

export interface PlacementContext {
  nodes: readonly CanvasNode[];
  sizes: DefaultNodeSizes;
  getNodeWidth: NodeSizeOf;
  getNodeHeight: NodeSizeOf;
  /** Keeps a point in the visible part of the stage (identity while the stage is not mounted). */
  constrain: ConstrainPoint;
}

const sizeForType = (type: CanvasNodeType, sizes: DefaultNodeSizes) => ({
  width: sizes.width,
  height: defaultHeightForType({ type }, sizes),
});

/** The free spot nearest a point for a new node of this size, with the new-node gap, kept in view. */
export function freeSpotForNewNode(
  point: SpotPoint,
  width: number,
  height: number,
  context: Pick<PlacementContext, 'nodes' | 'getNodeWidth' | 'getNodeHeight' | 'constrain'>,
): SpotPoint {
  return findFreeNodeSpot(point.x, point.y, context.nodes, {
    width,
    height,
    gap: NEW_NODE_GAP,
    getNodeWidth: context.getNodeWidth,
    getNodeHeight: context.getNodeHeight,
    constrain: context.constrain,
  });
}

/** The toolbar's add-node: a free spot near the view centre, kept in view. */
export function planNodeAtViewCenter(type: CanvasNodeType, center: WorldPoint, context: PlacementContext) {
  const { width, height } = sizeForType(type, context.sizes);
  const spot = freeSpotForNewNode(center, width, height, context);
  return createNodeInsertBatch(type, spot.x, spot.y);
}

/** The add-node menu: exactly under the menu's corner, no search. */
export function planNodeAtPoint(type: CanvasNodeType, stage: StagePoint, pan: StagePoint, zoom: number) {
  const world = stageToWorld(stage, pan, zoom);
  return createNodeInsertBatch(type, world.x, world.y);
}

/** What the connect menu knows when a type is chosen. */
export interface ConnectionOrigin {
  sourceIds: readonly string[];
  sourceHandle: string;
  /** The drop point, world units. */
  x: number;
  y: number;
}

export type ConnectionPlan = { batch: NodeInsertBatch; message?: undefined } | { batch?: undefined; message: string };

const trimmed = (value: unknown) => (typeof value === 'string' ? value.trim() : '');

/** The fields an audio node continuing another audio node takes from it. */
export function derivedAudioFields(source: CanvasNode): Partial<CanvasNode> {
  const model = source.generationRequestModelId || source.generationModelId || 'suno_music';
  const taskId = trimmed(source.mediaTask?.taskId) || trimmed(source.audioSourceTaskId);
  const fields: Partial<CanvasNode> = {
    name: `${trimmed(source.name) || '音频'} 衍生`,
    promptText: source.promptText ?? '',
    generationModelId: model,
    generationRequestModelId: model,
    audioSourceTrackIndex: Math.max(1, Number(source.audioActiveTrackIndex ?? 1) || 1),
    audioTransformAction: 'extend',
    audioContinueAt: 30,
    audioWorkbenchSection: 'create',
  };
  for (const key of [
    'audioTitle',
    'audioStyle',
    'audioNegativeStyle',
    'audioInstrumental',
    'audioCustomMode',
  ] as const) {
    if (source[key] !== undefined) (fields as Record<string, unknown>)[key] = source[key];
  }
  if (taskId) fields.audioSourceTaskId = taskId;
  return fields;
}

/** The connect menu's new node: beside the point, wired to every source; a full video target refuses. */
export function planNodeFromConnection(
  type: CanvasNodeType,
  origin: ConnectionOrigin,
  edges: readonly CanvasEdge[],
  context: PlacementContext,
): ConnectionPlan {
  const fromRight = origin.sourceHandle === 'right';
  if (displayNodeType(type) === 'video' && fromRight) {
    const probe: CanvasNode = {
      id: CAPACITY_PROBE_NODE_ID,
      type: 'video',
      x: origin.x,
      y: origin.y,
      videoGenerationMode: 'auto',
      generationModelId: VIDEO_NODE_DEFAULTS.generationModelId,
    };
    const probeEdges = origin.sourceIds.map((id) => createEdge(id, 'right', CAPACITY_PROBE_NODE_ID));
    const { message } = checkReferenceCapacityInTurn([...context.nodes, probe], edges, probeEdges);
    if (message) return { message };
  }
  const { width, height } = sizeForType(type, context.sizes);
  const offset = context.sizes.width + CONNECTION_NODE_OFFSET;
  const point = context.constrain({ x: fromRight ? origin.x + offset : origin.x - offset, y: origin.y }, width, height);
  const batch = createNodeInsertBatch(type, point.x, point.y, (node) =>
    origin.sourceIds.map((id) => createEdge(id, origin.sourceHandle, node.id)),
  );
  const sources = origin.sourceIds.map((id) => context.nodes.find((node) => node.id === id));
  if (displayNodeType(type) === 'audio' && fromRight && sources.length === 1 && sources[0]?.type === 'audio') {
    batch.nodes[0] = { ...batch.nodes[0], ...derivedAudioFields(sources[0]) };
  }
  return { batch };
}
