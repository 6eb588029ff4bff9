// Presses on the stage: middle-button pan, group and multi-selection drags, the background gesture
// (Space pan or marquee), background clicks, the double-click add menu and the marquee frame's drag.
// The handlers read the latest state through refs, so they never change.
import { useCallback, useEffect, useMemo, useRef, type MouseEvent as ReactMouseEvent } from 'react';
import { DATA_ATTRIBUTES } from '../../foundation/testIds';
import {
  clientPoint,
  clientToStage,
  stagePoint,
  stageToWorld,
  type AlignmentGuides,
  type StageClientRect,
  type StagePoint,
} from '../../canvas/geometry';
import { isPartOfMultiSelection, normalizeRect } from '../../canvas/geometry/hitTest';
import type { CanvasEdge, CanvasNode } from '../../canvas/model';
import type { NodeSizeOf } from '../../canvas/nodeSize';
import { EMPTY_ID_SET, type CanvasInteractionState } from '../../canvas/interactionState';
import { frameThrottle, listenUntilGestureEnds } from '../../foundation/gestureListeners';
import type { SnapContext } from './moveSet';
import {
  exceedsDeadZone,
  groupHitAt,
  isMarqueeTravel,
  marqueeSelection,
  placeAddNodeMenu,
} from '../../canvas/pointerRules';
import { beginSetDrag } from './setDrag';

type Ref<T> = { readonly current: T };

/** The root's one-shot flag: the click that ends a drag does nothing; the next press clears it. */
export interface ClickFlag {
  arm(): void;
  clear(): void;
  /** True (and cleared) when armed. */
  take(): boolean;
}

export function createClickFlag(): ClickFlag {
  let armed = false;
  return {
    arm: () => void (armed = true),
    clear: () => void (armed = false),
    take: () => {
      const was = armed;
      armed = false;
      return was;
    },
  };
}

export interface StagePointerDeps {
  nodesRef: Ref<CanvasNode[]>;
  edgesRef: Ref<CanvasEdge[]>;
  panRef: Ref<StagePoint>;
  zoomRef: Ref<number>;
  interactionRef: Ref<CanvasInteractionState>;
  updateInteraction(update: (state: CanvasInteractionState) => CanvasInteractionState): void;
  setNodes(update: (nodes: CanvasNode[]) => CanvasNode[]): void;
  /** A drag that moves nodes is one undo step. */
  pushUndoSnapshot(): void;
  setPan(pan: StagePoint): void;
  spaceHeldRef: Ref<boolean>;
  alignmentSnapRef: Ref<boolean>;
  setAlignmentGuides(guides: AlignmentGuides): void;
  getNodeWidth: NodeSizeOf;
  getNodeHeight: NodeSizeOf;
  getStageRect(): StageClientRect | null;
  clickFlag: ClickFlag;
  /** A stage click that is not the end of a drag (the chrome closes its popups). */
  onStageClick?(event: ReactMouseEvent<HTMLElement>): void;
  /** A background click cleared the selection (the chrome closes its add-node panel). */
  onSelectionClearedByClick?(): void;
}

const NODE_SELECTOR = `[${DATA_ATTRIBUTES.nodeId}]`;
const PROMPT_BAR_SELECTOR = '[data-prompt-bar]';
const CONTROL_SELECTOR = 'textarea, input, button, select';

const closestOf = (target: EventTarget | null, selector: string): Element | null =>
  target instanceof Element ? target.closest(selector) : null;

/** Whether anything is selected that a background click clears. */
const hasSelection = (state: CanvasInteractionState) =>
  state.selectedNodeIds.length > 0 || state.boxSelectedEdgeIds.size > 0;

export function backgroundClickState(state: CanvasInteractionState): CanvasInteractionState {
  const closed: CanvasInteractionState = {
    ...state,
    connectMenu: null,
    batchConnection: null,
    batchConnectionTargetId: null,
    isAddNodeMenuOpen: false,
    addNodeMenuPoint: null,
    marquee: null,
  };
  if (!hasSelection(state)) return closed;
  return {
    ...closed,
    selectedNodeIds: [],
    boxSelectedNodeIds: [],
    editingGroupId: null,
    isColorPickerOpen: false,
    boxSelectedEdgeIds: EMPTY_ID_SET,
  };
}

export function useStagePointer(deps: StagePointerDeps) {
  const depsRef = useRef(deps);
  useEffect(() => {
    depsRef.current = deps;
  });
  const stopRef = useRef<(() => void) | null>(null);
  useEffect(() => () => stopRef.current?.(), []);

  const snapContext = useCallback((): SnapContext => {
    const d = depsRef.current;
    return {
      zoom: d.zoomRef.current,
      snapOn: d.alignmentSnapRef.current,
      getNodeWidth: d.getNodeWidth,
      getNodeHeight: d.getNodeHeight,
    };
  }, []);

  const startSetDrag = useCallback(
    (press: { clientX: number; clientY: number }, memberIds: ReadonlySet<string>) => {
      stopRef.current = beginSetDrag(
        {
          getNodes: () => depsRef.current.nodesRef.current,
          setNodes: (update) => depsRef.current.setNodes(update),
          snapContext,
          setAlignmentGuides: (guides) => depsRef.current.setAlignmentGuides(guides),
          pushUndoSnapshot: () => depsRef.current.pushUndoSnapshot(),
          onMovedBeyondClick: () => depsRef.current.clickFlag.arm(),
        },
        press,
        memberIds,
      );
    },
    [snapContext],
  );

  const runBackgroundClick = useCallback((target: EventTarget | null) => {
    if (closestOf(target, PROMPT_BAR_SELECTOR)) return;
    const d = depsRef.current;
    const cleared = hasSelection(d.interactionRef.current);
    d.updateInteraction(backgroundClickState);
    if (cleared) d.onSelectionClearedByClick?.();
  }, []);

  const startMiddlePan = useCallback((event: ReactMouseEvent<HTMLElement>) => {
    const d = depsRef.current;
    const startPan = d.panRef.current;
    const startX = event.clientX;
    const startY = event.clientY;
    const panTo = (x: number, y: number) =>
      depsRef.current.setPan(stagePoint(startPan.x + x - startX, startPan.y + y - startY));
    const frames = frameThrottle((move: MouseEvent) => panTo(move.clientX, move.clientY));
    const stop = listenUntilGestureEnds({
      button: 1,
      move: (move) => frames.schedule(move),
      end: (how, event) => {
        end();
        if (how === 'release') panTo((event as MouseEvent).clientX, (event as MouseEvent).clientY);
      },
    });
    const end = () => {
      frames.cancel();
      stop();
      stopRef.current = null;
    };
    stopRef.current = end;
  }, []);

  const startBackgroundGesture = useCallback(
    (event: ReactMouseEvent<HTMLElement>, rect: StageClientRect) => {
      const d = depsRef.current;
      const press = clientToStage(clientPoint(event.clientX, event.clientY), rect);
      const startPan = d.panRef.current;
      let mode: 'idle' | 'pan' | 'marquee' = 'idle';
      const onFrame = (move: MouseEvent) => {
        const dx = move.clientX - event.clientX;
        const dy = move.clientY - event.clientY;
        if (mode === 'idle') {
          if (!exceedsDeadZone(dx, dy)) return;
          mode = depsRef.current.spaceHeldRef.current ? 'pan' : 'marquee';
        }
        if (mode === 'pan') {
          depsRef.current.setPan(stagePoint(startPan.x + dx, startPan.y + dy));
          return;
        }
        const marquee = { startX: press.x, startY: press.y, endX: press.x + dx, endY: press.y + dy };
        depsRef.current.updateInteraction((state) => ({ ...state, marquee }));
      };
      const frames = frameThrottle(onFrame);
      const end = () => {
        frames.cancel();
        stop();
        stopRef.current = null;
      };
      const onUp = (up: MouseEvent) => {
        end();
        const current = depsRef.current;
        const dx = up.clientX - event.clientX;
        const dy = up.clientY - event.clientY;
        if (mode === 'pan') {
          current.updateInteraction((state) => ({ ...state, marquee: null }));
          return;
        }
        if (!current.spaceHeldRef.current && isMarqueeTravel(dx, dy)) {
          const result = marqueeSelection({
            box: normalizeRect(press, stagePoint(press.x + dx, press.y + dy)),
            nodes: current.nodesRef.current,
            edges: current.edgesRef.current,
            pan: current.panRef.current,
            zoom: current.zoomRef.current,
            getNodeWidth: current.getNodeWidth,
            getNodeHeight: current.getNodeHeight,
          });
          current.updateInteraction((state) => ({ ...state, ...result, marquee: null }));
          return;
        }
        runBackgroundClick(up.target);
      };
      const stop = listenUntilGestureEnds({
        move: (move) => frames.schedule(move),
        end: (how, ended) => {
          if (how === 'release') return onUp(ended as MouseEvent);
          // an interrupted marquee selects nothing
          end();
          depsRef.current.updateInteraction((state) => ({ ...state, marquee: null }));
        },
      });
      stopRef.current = end;
    },
    [runBackgroundClick],
  );

  const onMouseDownCapture = useCallback(() => depsRef.current.clickFlag.clear(), []);

  const onMouseDown = useCallback(
    (event: ReactMouseEvent<HTMLElement>) => {
      const onStage = event.target === event.currentTarget || closestOf(event.target, NODE_SELECTOR) !== null;
      if (!onStage || (event.button !== 0 && event.button !== 1)) return;
      stopRef.current?.();
      if (event.button === 1) {
        event.preventDefault();
        startMiddlePan(event);
        return;
      }
      const d = depsRef.current;
      const rect = d.getStageRect();
      if (!rect) return;
      d.updateInteraction((state) =>
        state.boxSelectedEdgeIds.size === 0 ? state : { ...state, boxSelectedEdgeIds: EMPTY_ID_SET },
      );
      const point = stageToWorld(
        clientToStage(clientPoint(event.clientX, event.clientY), rect),
        d.panRef.current,
        d.zoomRef.current,
      );
      const state = d.interactionRef.current;
      const group = groupHitAt({
        nodes: d.nodesRef.current,
        point,
        editingGroupId: state.editingGroupId,
        getNodeWidth: d.getNodeWidth,
        getNodeHeight: d.getNodeHeight,
      });
      if (group) {
        event.preventDefault();
        d.updateInteraction((current) => ({ ...current, selectedNodeIds: group.memberIds }));
        startSetDrag(event, new Set(group.memberIds));
        return;
      }
      const pressedNodeId = closestOf(event.target, NODE_SELECTOR)?.getAttribute(DATA_ATTRIBUTES.nodeId);
      if (pressedNodeId && isPartOfMultiSelection(state.selectedNodeIds, pressedNodeId)) {
        event.preventDefault();
        startSetDrag(event, new Set(state.selectedNodeIds));
        return;
      }
      startBackgroundGesture(event, rect);
    },
    [startMiddlePan, startSetDrag, startBackgroundGesture],
  );

  const onDoubleClick = useCallback((event: ReactMouseEvent<HTMLElement>) => {
    if (closestOf(event.target, NODE_SELECTOR) || closestOf(event.target, CONTROL_SELECTOR)) return;
    const d = depsRef.current;
    const rect = d.getStageRect();
    if (!rect) return;
    event.preventDefault();
    const point = placeAddNodeMenu(clientToStage(clientPoint(event.clientX, event.clientY), rect), rect);
    d.updateInteraction((state) => ({
      ...state,
      selectedNodeIds: [],
      marquee: null,
      isAddNodeMenuOpen: true,
      addNodeMenuPoint: point,
    }));
  }, []);

  const onClick = useCallback((event: ReactMouseEvent<HTMLElement>) => {
    const d = depsRef.current;
    if (d.clickFlag.take()) return;
    d.onStageClick?.(event);
  }, []);

  const onSelectionFrameMouseDown = useCallback(
    (event: ReactMouseEvent<HTMLElement>) => {
      stopRef.current?.();
      const ids = depsRef.current.interactionRef.current.boxSelectedNodeIds;
      if (ids.length === 0) return;
      startSetDrag(event, new Set(ids));
    },
    [startSetDrag],
  );

  const handlers = useMemo(
    () => ({ onMouseDownCapture, onMouseDown, onDoubleClick, onClick }),
    [onMouseDownCapture, onMouseDown, onDoubleClick, onClick],
  );
  return { handlers, onSelectionFrameMouseDown };
}
