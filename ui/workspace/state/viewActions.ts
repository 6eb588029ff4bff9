// View rules of the canvas controls: which nodes reset and fit look at, the world bounds the
// arrange command keeps the selection in. No React here.
import { worldBox, type StagePoint, type StageSize, type WorldBox } from '../../canvas/geometry';
import type { CanvasNode } from '../../canvas/model';

/** Arranged nodes stay this far inside the stage's sides; the bottom leaves room for the controls. */
export const ARRANGE_VIEW_INSET = 72;
export const ARRANGE_VIEW_INSET_BOTTOM = 132;

/** The selection's nodes, else every node. */
export function viewTargetNodes(selectedIds: readonly string[], nodes: readonly CanvasNode[]): CanvasNode[] {
  if (selectedIds.length > 0) {
    const selected = new Set(selectedIds);
    const chosen = nodes.filter((node) => selected.has(node.id));
    if (chosen.length > 0) return chosen;
  }
  return [...nodes];
}

export function arrangeViewBounds(stage: StageSize, pan: StagePoint, zoom: number): WorldBox {
  return worldBox(
    (ARRANGE_VIEW_INSET - pan.x) / zoom,
    (ARRANGE_VIEW_INSET - pan.y) / zoom,
    (stage.width - ARRANGE_VIEW_INSET - pan.x) / zoom,
    (stage.height - ARRANGE_VIEW_INSET_BOTTOM - pan.y) / zoom,
  );
}
