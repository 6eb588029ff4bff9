// View rules of the canvas controls: which nodes reset and fit look at, the part of the stage the
// chrome leaves visible, the world bounds the arrange command keeps the selection in. No React here.
import {
  visibleStageArea,
  worldBox,
  type StageArea,
  type StageClientRect,
  type StagePoint,
  type StageSize,
  type WorldBox,
} from '../../canvas/geometry';
import type { CanvasNode } from '../../canvas/model';
import { DATA_ATTRIBUTES } from '../../foundation/testIds';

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

/**
 * The stage's visible part as the chrome is laid out now (the header's logo and name along the
 * top, the rail along the left); the whole stage when it is not in the page.
 */
export function measureVisibleStageArea(stage: StageSize, root: ParentNode = document): StageArea {
  const whole = { left: 0, top: 0, width: stage.width, height: stage.height };
  const element = root.querySelector(`[${DATA_ATTRIBUTES.canvasStage}]`);
  if (!element) return whole;
  const boxesAlong = (edge: 'top' | 'left'): StageClientRect[] =>
    [...root.querySelectorAll(`[${DATA_ATTRIBUTES.stageInset}="${edge}"]`)].map((overlay) =>
      overlay.getBoundingClientRect(),
    );
  const rect = element.getBoundingClientRect();
  // the stage's own rectangle, sized as the view knows it
  const box = { left: rect.left, top: rect.top, width: stage.width, height: stage.height };
  return visibleStageArea(box, { top: boxesAlong('top'), left: boxesAlong('left') });
}
