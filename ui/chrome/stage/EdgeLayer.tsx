// Every edge of the graph along its drawn curve. Takes no pan or zoom, so a view change never
// redraws it.
import { memo, useMemo } from 'react';
import { computeEdgeWorldCurve, createEdgeEndContext, edgeCurvePath } from '../../canvas/geometry';
import type { CanvasEdge, CanvasNode } from '../../canvas/model';
import type { NodeSizeOf } from '../../canvas/nodeSize';
import { EdgePath } from './EdgePath';

export interface EdgeLayerProps {
  nodes: readonly CanvasNode[];
  edges: readonly CanvasEdge[];
  selectedNodeIds: readonly string[];
  boxSelectedEdgeIds: ReadonlySet<string>;
  getNodeWidth: NodeSizeOf;
  onDeleteEdge(id: string, isBoxSelected: boolean): void;
}

function EdgeLayerView({
  nodes,
  edges,
  selectedNodeIds,
  boxSelectedEdgeIds,
  getNodeWidth,
  onDeleteEdge,
}: EdgeLayerProps) {
  const drawn = useMemo(() => {
    const context = createEdgeEndContext(nodes, getNodeWidth);
    return edges.flatMap((edge) => {
      const curve = computeEdgeWorldCurve(edge, context);
      return curve ? [{ edge, path: edgeCurvePath(curve) }] : [];
    });
  }, [nodes, edges, getNodeWidth]);
  const selected = useMemo(() => new Set(selectedNodeIds), [selectedNodeIds]);
  return (
    <>
      {drawn.map(({ edge, path }) => (
        <EdgePath
          key={edge.id}
          id={edge.id}
          path={path}
          isActive={selected.has(edge.source) || selected.has(edge.target)}
          isBoxSelected={boxSelectedEdgeIds.has(edge.id)}
          onDelete={onDeleteEdge}
        />
      ))}
    </>
  );
}

export const EdgeLayer = memo(EdgeLayerView);
