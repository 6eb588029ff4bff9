// The frame around a marquee-selected set of two or more nodes; pressing it drags the whole set.
import { memo, useMemo, type MouseEvent } from 'react';
import { getNodesBounds } from '../../canvas/geometry';
import type { CanvasNode } from '../../canvas/model';
import type { NodeSizeOf } from '../../canvas/nodeSize';
import { TEST_IDS } from '../../foundation/testIds';
import { selectedNodesOf } from './selectionToolbar';
import { GROUP_FRAME_PADDING } from './groupFrames';

export interface SelectionDragFrameProps {
  nodeIds: readonly string[];
  nodes: readonly CanvasNode[];
  isLight: boolean;
  nodeBorderRadius: number;
  getNodeWidth: NodeSizeOf;
  getNodeHeight: NodeSizeOf;
  onMouseDown?(event: MouseEvent<HTMLDivElement>): void;
}

function SelectionDragFrameView({
  nodeIds,
  nodes,
  isLight,
  nodeBorderRadius,
  getNodeWidth,
  getNodeHeight,
  onMouseDown,
}: SelectionDragFrameProps) {
  const bounds = useMemo(() => {
    const members = selectedNodesOf(nodeIds, nodes);
    return members.length >= 2 ? getNodesBounds(members, getNodeWidth, getNodeHeight) : null;
  }, [nodeIds, nodes, getNodeWidth, getNodeHeight]);
  if (!bounds) return null;
  return (
    <div
      data-testid={TEST_IDS.canvasSelectionFrame}
      className="absolute"
      style={{
        left: bounds.left - GROUP_FRAME_PADDING,
        top: bounds.top - GROUP_FRAME_PADDING,
        width: bounds.right - bounds.left + 2 * GROUP_FRAME_PADDING,
        height: bounds.bottom - bounds.top + 2 * GROUP_FRAME_PADDING,
        borderRadius: nodeBorderRadius,
        background: isLight ? 'rgba(0,0,0,0.03)' : 'rgba(255,255,255,0.03)',
        border: `1.5px dashed ${isLight ? 'rgba(0,0,0,0.2)' : 'rgba(255,255,255,0.2)'}`,
        cursor: 'grab',
        pointerEvents: 'auto',
      }}
      onMouseDown={(event) => {
        event.preventDefault();
        event.stopPropagation();
        onMouseDown?.(event);
      }}
    />
  );
}

export const SelectionDragFrame = memo(SelectionDragFrameView);
