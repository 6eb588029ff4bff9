// The root's keyboard, wheel and gesture listeners, and the assistant panel's width drag. The rules
// live in the table and gesture modules; this hook applies them to the root's state.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type SetStateAction } from 'react';
import { panFromViewport, resetViewportToNodes, zoomAtPoint } from '../../canvas/geometry';
import {
  clientPoint,
  clientToStage,
  stagePoint,
  type ClientPoint,
  type StageClientRect,
  type StagePoint,
  type StageSize,
} from '../../canvas/geometry/space';
import type { CanvasViewport, CanvasNode } from '../../canvas/model';
import type { CanvasInteractionState } from '../../canvas/interactionState';
import { nodeHeight, nodeWidth, type DefaultNodeSizes } from '../../canvas/nodeSize';
import {
  DISCARDED_MESSAGE,
  DISCARD_RESTORED_MESSAGE,
  RATING_CLEARED_MESSAGE,
  RATING_SET_MESSAGE,
  rateNodes,
  SELECTION_DISCARDED_MESSAGE,
  toggleDiscarded,
} from '../../canvas/graph/reviewMarks';
import type { GraphOperations } from '../graph/useGraphOperations';
import { areShortcutsBlocked, isInsideScrollingList, isSpaceHoldKey } from './shortcutGate';
import { resolveShortcut, type ShortcutAction } from '../../canvas/shortcutTable';
import { assistantWidthFromDrag, pinchView, resolveStageWheel, zoomAboutStageCenter } from './viewGestures';

type Ref<T> = { readonly current: T };

/** The part of the root's interaction state the shortcuts read and write. */
export type ShortcutInteraction = Pick<
  CanvasInteractionState,
  'selectedNodeIds' | 'boxSelectedEdgeIds' | 'openNoteIds' | 'hiddenNoteControlIds'
>;

export interface CanvasShortcutsDeps {
  nodesRef: Ref<CanvasNode[]>;
  panRef: Ref<StagePoint>;
  zoomRef: Ref<number>;
  stageSizeRef: Ref<StageSize | null>;
  setNodes(next: SetStateAction<CanvasNode[]>): void;
  setPan(pan: StagePoint): void;
  setZoom(zoom: number): void;
  /** Shows a view once the stage is measured. */
  queueViewport(viewport: CanvasViewport): void;
  interactionRef: Ref<ShortcutInteraction>;
  updateInteraction(patch: Partial<ShortcutInteraction>): void;
  pushUndoSnapshot(): void;
  undo(): void;
  redo(): void;
  showToast(message: string): void;
  onOpenNote(id: string): void;
  onCloseNote(id: string): void;
  graph: Pick<
    GraphOperations,
    'deleteSelection' | 'groupSelection' | 'ungroupByKey' | 'copySelection' | 'pasteClipboard' | 'hasClipboard'
  >;
  getDefaultSizes(): DefaultNodeSizes;
  isStoryboardOpen(): boolean;
  getRightSidebarWidth(): number;
  setRightSidebarWidth(width: number): void;
  /** Every pointer move over the stage (paste lands where the pointer was last seen). */
  onStagePointerMove?(client: ClientPoint, rect: StageClientRect): void;
}

const withToggled = (ids: ReadonlySet<string>, id: string) => {
  const next = new Set(ids);
  if (!next.delete(id)) next.add(id);
  return next;
};

/** Cmd + I: the card's first text area becomes writable and gets the double click that starts editing. */
function editNodeText(nodeId: string): void {
  const area = document.querySelector<HTMLTextAreaElement>(`[data-node-id="${CSS.escape(nodeId)}"] textarea`);
  if (!area) return;
  area.readOnly = false;
  area.focus();
  area.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
}

interface GestureEventLike extends Event {
  scale?: number;
  clientX?: number;
  clientY?: number;
}

export function useCanvasShortcuts(deps: CanvasShortcutsDeps) {
  const depsRef = useRef(deps);
  useLayoutEffect(() => {
    depsRef.current = deps;
  });
  const [reviewNodeIds, setReviewNodeIds] = useState<string[]>([]);
  const [isAssistantOpen, setAssistantOpen] = useState(false);
  const [isSpaceHeld, setSpaceHeld] = useState(false);
  const spaceHeldRef = useRef(false);
  const pinch = useRef<{ zoom: number; pan: StagePoint } | null>(null);
  const [stageElement, setStageElement] = useState<HTMLElement | null>(null);

  const applyView = useCallback((zoom: number, pan: StagePoint) => {
    depsRef.current.setZoom(zoom);
    depsRef.current.setPan(pan);
  }, []);

  const resetView = useCallback(() => {
    const d = depsRef.current;
    const sizes = d.getDefaultSizes();
    const selected = new Set(d.interactionRef.current.selectedNodeIds);
    const chosen = d.nodesRef.current.filter((node) => selected.has(node.id));
    const viewport = resetViewportToNodes(
      chosen.length > 0 ? chosen : d.nodesRef.current,
      (node) => nodeWidth(node, sizes),
      (node) => nodeHeight(node, sizes),
    );
    const stage = d.stageSizeRef.current;
    if (stage) applyView(viewport.zoom, panFromViewport(stage, viewport));
    else d.queueViewport(viewport);
  }, [applyView]);

  const runAction = useCallback(
    (action: ShortcutAction) => {
      const d = depsRef.current;
      const interaction = d.interactionRef.current;
      const selected = interaction.selectedNodeIds;
      switch (action.type) {
        case 'toggleNote':
          if (interaction.openNoteIds.has(action.nodeId)) d.onCloseNote(action.nodeId);
          else d.onOpenNote(action.nodeId);
          return;
        case 'toggleNoteControls':
          d.updateInteraction({ hiddenNoteControlIds: withToggled(interaction.hiddenNoteControlIds, action.nodeId) });
          return;
        case 'rate':
          d.pushUndoSnapshot();
          d.setNodes(rateNodes(d.nodesRef.current, selected, action.rating));
          d.showToast(action.rating === 0 ? RATING_CLEARED_MESSAGE : RATING_SET_MESSAGE(action.rating));
          return;
        case 'openReview':
          setReviewNodeIds(action.nodeIds);
          return;
        case 'toggleDiscard': {
          d.pushUndoSnapshot();
          const result = toggleDiscarded(d.nodesRef.current, selected);
          d.setNodes(result.nodes);
          const marked = action.wording === 'single' ? DISCARDED_MESSAGE : SELECTION_DISCARDED_MESSAGE;
          d.showToast(result.restored ? DISCARD_RESTORED_MESSAGE : marked);
          return;
        }
        case 'deleteSelection':
          void d.graph.deleteSelection();
          return;
        case 'group':
          d.graph.groupSelection();
          return;
        case 'ungroup':
          d.graph.ungroupByKey(action.nodeId);
          return;
        case 'resetView':
          resetView();
          return;
        case 'zoom': {
          const stage = d.stageSizeRef.current ?? { width: window.innerWidth, height: window.innerHeight };
          const next = zoomAboutStageCenter(d.zoomRef.current, d.panRef.current, stage, action.factor);
          applyView(next.zoom, next.pan);
          return;
        }
        case 'undo':
          d.undo();
          return;
        case 'redo':
          d.redo();
          return;
        case 'copy':
          d.graph.copySelection();
          return;
        case 'paste':
          void d.graph.pasteClipboard();
          return;
        case 'toggleAssistant':
          setAssistantOpen((open) => !open);
          return;
        case 'editNode':
          editNodeText(action.nodeId);
          return;
      }
    },
    [applyView, resetView],
  );

  // the shortcut table
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const d = depsRef.current;
      if (areShortcutsBlocked(document, event.target, d.isStoryboardOpen())) return;
      const interaction = d.interactionRef.current;
      const byId = new Map(d.nodesRef.current.map((node) => [node.id, node]));
      const selectedNodes = interaction.selectedNodeIds.flatMap((id) => byId.get(id) ?? []);
      const { actions, preventDefault } = resolveShortcut(event, {
        selectedNodes,
        selectedEdgeCount: interaction.boxSelectedEdgeIds.size,
        openNoteIds: interaction.openNoteIds,
        clipboardHasContent: d.graph.hasClipboard,
      });
      if (preventDefault) event.preventDefault();
      actions.forEach(runAction);
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [runAction]);

  // Space held turns a background drag into a pan
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (!isSpaceHoldKey(event, document)) return;
      event.preventDefault();
      spaceHeldRef.current = true;
      setSpaceHeld(true);
    };
    const onKeyUp = (event: KeyboardEvent) => {
      if (event.key !== ' ' && event.code !== 'Space') return;
      spaceHeldRef.current = false;
      setSpaceHeld(false);
    };
    window.addEventListener('keydown', onKeyDown);
    window.addEventListener('keyup', onKeyUp);
    return () => {
      window.removeEventListener('keydown', onKeyDown);
      window.removeEventListener('keyup', onKeyUp);
    };
  }, []);

  // the web view never zooms the page itself
  useEffect(() => {
    const blockWheel = (event: WheelEvent) => {
      if (event.ctrlKey || event.metaKey) event.preventDefault();
    };
    const blockGesture = (event: Event) => event.preventDefault();
    document.addEventListener('wheel', blockWheel, { capture: true, passive: false });
    document.addEventListener('gesturestart', blockGesture, { capture: true, passive: false });
    document.addEventListener('gesturechange', blockGesture, { capture: true, passive: false });
    return () => {
      document.removeEventListener('wheel', blockWheel, { capture: true });
      document.removeEventListener('gesturestart', blockGesture, { capture: true });
      document.removeEventListener('gesturechange', blockGesture, { capture: true });
    };
  }, []);

  // wheel, pinch and the last pointer position on the stage
  useEffect(() => {
    if (!stageElement) return;
    const stagePointOf = (clientX: number | undefined, clientY: number | undefined): StagePoint => {
      const rect = stageElement.getBoundingClientRect();
      if (typeof clientX !== 'number' || typeof clientY !== 'number') {
        return stagePoint(rect.width / 2, rect.height / 2);
      }
      return clientToStage(clientPoint(clientX, clientY), rect);
    };
    const onWheel = (event: WheelEvent) => {
      const d = depsRef.current;
      const rect = stageElement.getBoundingClientRect();
      const outcome = resolveStageWheel(event, {
        insideScrollingList: isInsideScrollingList(event.target),
        pinchActive: pinch.current !== null,
        mouse: stagePointOf(event.clientX, event.clientY),
        stage: { width: rect.width, height: rect.height },
      });
      if (outcome.kind === 'scrollList') return;
      event.preventDefault();
      if (outcome.kind === 'zoom') {
        const next = zoomAtPoint({
          prevScale: d.zoomRef.current,
          prevPan: d.panRef.current,
          mouse: outcome.mouse,
          deltaY: outcome.deltaY,
        });
        applyView(next.scale, next.pan);
      } else if (outcome.kind === 'pan') {
        const pan = d.panRef.current;
        d.setPan(stagePoint(pan.x + outcome.dx, pan.y + outcome.dy));
      }
    };
    const onGesture = (event: GestureEventLike) => {
      if (event.type === 'gesturestart') {
        pinch.current = { zoom: depsRef.current.zoomRef.current, pan: depsRef.current.panRef.current };
      }
      if (!pinch.current) return;
      const next = pinchView(pinch.current, event.scale, stagePointOf(event.clientX, event.clientY));
      applyView(next.zoom, next.pan);
    };
    const onGestureEnd = (event: Event) => {
      event.preventDefault();
      pinch.current = null;
    };
    const onPointerMove = (event: PointerEvent) =>
      depsRef.current.onStagePointerMove?.(
        clientPoint(event.clientX, event.clientY),
        stageElement.getBoundingClientRect(),
      );
    stageElement.addEventListener('wheel', onWheel, { passive: false });
    stageElement.addEventListener('pointermove', onPointerMove);
    stageElement.addEventListener('gesturestart', onGesture);
    stageElement.addEventListener('gesturechange', onGesture);
    stageElement.addEventListener('gestureend', onGestureEnd);
    return () => {
      stageElement.removeEventListener('wheel', onWheel);
      stageElement.removeEventListener('pointermove', onPointerMove);
      stageElement.removeEventListener('gesturestart', onGesture);
      stageElement.removeEventListener('gesturechange', onGesture);
      stageElement.removeEventListener('gestureend', onGestureEnd);
    };
  }, [stageElement, applyView]);

  /** A press on the assistant panel's resize edge: the width follows the pointer until release. */
  const startAssistantResize = useCallback((press: { clientX: number }) => {
    const startWidth = depsRef.current.getRightSidebarWidth();
    const previousCursor = document.body.style.cursor;
    document.body.style.cursor = 'col-resize';
    const onMove = (event: PointerEvent) =>
      depsRef.current.setRightSidebarWidth(assistantWidthFromDrag(startWidth, press.clientX, event.clientX));
    const onUp = () => {
      document.body.style.cursor = previousCursor;
      document.removeEventListener('pointermove', onMove);
      document.removeEventListener('pointerup', onUp);
    };
    document.addEventListener('pointermove', onMove);
    document.addEventListener('pointerup', onUp);
  }, []);

  return {
    /** The stage element's ref callback: the wheel and pinch listeners hang on it. */
    bindStage: setStageElement,
    isSpaceHeld,
    spaceHeldRef,
    reviewNodeIds,
    setReviewNodeIds,
    isAssistantOpen,
    setAssistantOpen,
    resetView,
    startAssistantResize,
  };
}

export type CanvasShortcuts = ReturnType<typeof useCanvasShortcuts>;
