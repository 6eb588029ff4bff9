// Dragging a fixed set of nodes from one press: a group, a multi-selection or the marquee frame.
// Every member follows the pointer from its start, snapped as one set. The first move records the
// whole graph for undo: without that, Ctrl+Z would take back the step before the drag (an added
// node, say) and the moved nodes with it.
import type { AlignmentGuides } from '../../canvas/geometry';
import { usableZoom } from '../../canvas/geometry/space';
import type { CanvasNode } from '../../canvas/model';
import { listenUntilGestureEnds } from '../../foundation/gestureListeners';
import { NO_GUIDES, placeMoved, snappedDisplacement, startPositionsOf, type SnapContext } from './moveSet';
import { swallowsClick } from '../../canvas/pointerRules';

export interface SetDragDeps {
  getNodes(): CanvasNode[];
  setNodes(update: (nodes: CanvasNode[]) => CanvasNode[]): void;
  snapContext(): SnapContext;
  setAlignmentGuides(guides: AlignmentGuides): void;
  /** Records the graph before the first move (one undo step per drag). */
  pushUndoSnapshot(): void;
  /** The drag moved far enough that the click ending it must not act. */
  onMovedBeyondClick(): void;
}

/** Starts the drag; the returned stop ends it early (unmount, a new press). */
export function beginSetDrag(
  deps: SetDragDeps,
  press: { clientX: number; clientY: number },
  memberIds: ReadonlySet<string>,
): () => void {
  const startNodes = deps.getNodes();
  const starts = startPositionsOf(startNodes, memberIds);
  let guides: AlignmentGuides = NO_GUIDES;
  let moved = false;

  const onMove = (move: MouseEvent) => {
    if (!moved) {
      if (move.clientX === press.clientX && move.clientY === press.clientY) return;
      moved = true;
      deps.pushUndoSnapshot();
    }
    const context = deps.snapContext();
    const zoom = usableZoom(context.zoom);
    const snapped = snappedDisplacement(
      startNodes,
      memberIds,
      (move.clientX - press.clientX) / zoom,
      (move.clientY - press.clientY) / zoom,
      guides,
      context,
    );
    guides = snapped.guides;
    if (context.snapOn) deps.setAlignmentGuides(guides);
    deps.setNodes((nodes) => placeMoved(nodes, starts, snapped.dx, snapped.dy));
  };
  return listenUntilGestureEnds({
    move: onMove,
    end: (how, event) => {
      deps.setAlignmentGuides(NO_GUIDES);
      if (how !== 'release') return;
      const up = event as MouseEvent;
      if (swallowsClick(up.clientX - press.clientX, up.clientY - press.clientY)) deps.onMovedBeyondClick();
    },
  });
}
