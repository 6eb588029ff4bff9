// The curves of connections being made: one from a dragged handle, and the batch preview from
// every selected node to the pointer with the hovered target outlined.
import {
  clientPoint,
  clientToWorld,
  computeEdgeCurve,
  edgeCurvePath,
  hasFinitePosition,
  safeSize,
  worldPoint,
  type StageClientRect,
  type StagePoint,
  type WorldPoint,
} from '../../canvas/geometry';
import type { CanvasNode, EdgeHandle } from '../../canvas/model';
import type { NodeSizeOf } from '../../canvas/nodeSize';
import type { BatchConnection, PendingConnection } from '../../canvas/interactionState';

/** The end enters from the side facing the start. */
const endDirectionFor = (start: WorldPoint, end: WorldPoint): EdgeHandle => (start.x < end.x ? 'left' : 'right');

function curvePath(start: WorldPoint, startDirection: EdgeHandle, end: WorldPoint): string {
  return edgeCurvePath(computeEdgeCurve(start, startDirection, end, endDirectionFor(start, end)));
}

export function PendingConnectionCurve({ edge }: { edge: PendingConnection | null }) {
  if (!edge) return null;
  const start = worldPoint(edge.startX, edge.startY);
  const end = worldPoint(edge.endX, edge.endY);
  if (![start.x, start.y, end.x, end.y].every(Number.isFinite)) return null;
  const direction: EdgeHandle = edge.sourceHandle === 'left' ? 'left' : 'right';
  return (
    <path
      d={curvePath(start, direction, end)}
      fill="none"
      stroke="currentColor"
      strokeWidth={2}
      opacity={0.72}
      pointerEvents="none"
    />
  );
}

export interface BatchConnectPreviewProps {
  batchConnect: BatchConnection | null;
  targetId: string | null;
  nodes: readonly CanvasNode[];
  pan: StagePoint;
  scale: number;
  /** The pointer is mapped through the stage's own box, wherever the stage sits in the window. */
  stageRect: StageClientRect | null;
  getNodeWidth: NodeSizeOf;
  getNodeHeight: NodeSizeOf;
}

const TARGET_OUTSET = 4;
const NO_RECT = { left: 0, top: 0, width: 0, height: 0 };

export function BatchConnectPreview({
  batchConnect,
  targetId,
  nodes,
  pan,
  scale,
  stageRect,
  getNodeWidth,
  getNodeHeight,
}: BatchConnectPreviewProps) {
  if (!batchConnect) return null;
  const pointer = clientToWorld({
    client: clientPoint(batchConnect.endX, batchConnect.endY),
    rect: stageRect ?? NO_RECT,
    pan,
    scale,
  }).world;
  const byId = new Map(nodes.map((node) => [node.id, node]));
  const sources = batchConnect.sourceIds.flatMap((id) => {
    const node = byId.get(id);
    return node && hasFinitePosition(node) ? [node] : [];
  });
  const target = targetId ? byId.get(targetId) : undefined;
  return (
    <g pointerEvents="none">
      {sources.map((node) => (
        <path
          key={node.id}
          className="zelk-connect-pulse"
          d={curvePath(worldPoint(node.x + safeSize(getNodeWidth(node)) / 2, node.y), 'right', pointer)}
          fill="none"
          stroke="currentColor"
          strokeWidth={2}
          strokeDasharray="6,6"
          opacity={0.6}
        />
      ))}
      {target && hasFinitePosition(target) && (
        <rect
          className="zelk-connect-pulse"
          x={target.x - safeSize(getNodeWidth(target)) / 2 - TARGET_OUTSET}
          y={target.y - safeSize(getNodeHeight(target)) / 2 - TARGET_OUTSET}
          width={safeSize(getNodeWidth(target)) + 2 * TARGET_OUTSET}
          height={safeSize(getNodeHeight(target)) + 2 * TARGET_OUTSET}
          rx={18}
          fill="none"
          stroke="currentColor"
          strokeWidth={2.5}
          strokeDasharray="8,4"
          opacity={0.8}
        />
      )}
    </g>
  );
}
