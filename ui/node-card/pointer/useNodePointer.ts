// A press on a card: the double-click actions, selection, the hand-off of group and
// multi-selection presses to the stage, the card drag with its Alt copy, and the text-node
// corner resize. The returned handlers never change; they read the latest props through a ref.
import { useCallback, useEffect, useMemo, useRef, type MouseEvent as ReactMouseEvent } from 'react';
import { usableZoom } from '../../canvas/geometry/space';
import { frameThrottle, listenUntilGestureEnds } from '../../foundation/gestureListeners';
import {
  doubleClickStep,
  exceedsDeadZone,
  resizeTextFrame,
  type PressMemory,
  type ResizeCorner,
} from '../../canvas/pointerRules';
import { now } from '../../foundation/clock';
import type { NodePointer, NodePointerOptions } from '../interactionSeam';
import { useNodePointerRoot } from './nodePointerRoot';

// Presses on these do their own thing and start nothing on the card.
const OWN_PRESS_TARGETS =
  'input, button, .dropdown-menu, [data-node-interaction], [data-resize-handle], [data-close-btn]';

/** Whether a press on this target belongs to the control under it (a read-only text area does not). */
export function isOwnPressTarget(target: EventTarget | null, textAreaIsReadOnly: boolean): boolean {
  if (!(target instanceof Element)) return false;
  if (target.closest(OWN_PRESS_TARGETS)) return true;
  return !textAreaIsReadOnly && target.closest('textarea') !== null;
}

/**
 * When the press happened, on the interface clock: its handling can run late behind a long render
 * (the first press of a double click selects the card and mounts its prompt bar), which must not
 * push the second press out of the double-click time.
 */
function pressTime(event: Event): number {
  const age = typeof performance !== 'undefined' ? performance.now() - event.timeStamp : 0;
  return now() - (Number.isFinite(age) && age > 0 ? age : 0);
}

export function useNodePointer(options: NodePointerOptions): NodePointer {
  const root = useNodePointerRoot();
  const latest = useRef({ options, root });
  useEffect(() => {
    latest.current = { options, root };
  });
  const memoryRef = useRef<PressMemory | null>(null);
  const draggedRef = useRef(false);
  const resizingRef = useRef(false);
  const stopRef = useRef<(() => void) | null>(null);
  useEffect(() => () => stopRef.current?.(), []);
  // the click to swallow belongs to the press that set the mark: it never outlives the next press
  // or key anywhere (its click may land outside the card; a key can click a button without a press)
  useEffect(() => {
    const forget = () => void (draggedRef.current = false);
    window.addEventListener('mousedown', forget, true);
    window.addEventListener('keydown', forget, true);
    return () => {
      window.removeEventListener('mousedown', forget, true);
      window.removeEventListener('keydown', forget, true);
    };
  }, []);

  const startCardDrag = useCallback((event: ReactMouseEvent<HTMLElement>) => {
    const { node } = latest.current.options;
    const press = { x: event.clientX, y: event.clientY };
    const origin = { x: node.x, y: node.y };
    const copy = event.altKey;
    const copyEdges = event.ctrlKey || event.metaKey;
    let dragId: string | null = node.id;
    let started = false;

    const apply = (move: MouseEvent) => {
      const o = latest.current.options;
      const dx = move.clientX - press.x;
      const dy = move.clientY - press.y;
      if (!started) {
        if (!exceedsDeadZone(dx, dy)) return;
        started = true;
        if (copy) dragId = o.onDuplicateForDrag(node.id, copyEdges) ?? null;
        else o.onBeforeMove();
      }
      if (dragId === null) return;
      draggedRef.current = true;
      o.setPromptBarDragHidden(true);
      const zoom = usableZoom(latest.current.root?.getZoom() ?? 1);
      o.onUpdatePosition(dragId, origin.x + dx / zoom, origin.y + dy / zoom);
    };
    const frames = frameThrottle(apply);
    const stop = listenUntilGestureEnds({
      move: (move) => frames.schedule(move),
      // an interrupted drag keeps what the pointer had moved, and nothing after
      end: (how) => {
        if (how === 'release') frames.flush();
        else frames.cancel();
        stopRef.current = null;
        const o = latest.current.options;
        o.setPromptBarDragHidden(false);
        o.onMoveEnd();
      },
    });
    stopRef.current = () => {
      frames.cancel();
      stop();
    };
  }, []);

  const handleMouseDown = useCallback(
    (event: ReactMouseEvent<HTMLElement>) => {
      if (event.button !== 0) return;
      if (resizingRef.current) {
        event.stopPropagation();
        return;
      }
      const { options: o } = latest.current;
      o.resetBarPosition();
      o.closeEditorDropdowns();
      draggedRef.current = false;
      const step = doubleClickStep(memoryRef.current, {
        time: pressTime(event.nativeEvent),
        x: event.clientX,
        y: event.clientY,
        shiftKey: event.shiftKey,
        ctrlKey: event.ctrlKey,
        metaKey: event.metaKey,
        altKey: event.altKey,
      });
      memoryRef.current = step.memory;
      const { node } = o;

      if (o.isGroupNodeLocked) {
        // any other press drags the whole group from the stage
        if (step.isDouble && node.groupId) {
          event.stopPropagation();
          o.onEnterGroupEdit(node.groupId);
        }
        return;
      }
      if (step.isDouble && node.type === 'text' && !o.isEditing) {
        event.stopPropagation();
        o.onSelect(event);
        o.setIsEditing(true);
        const area = event.currentTarget.querySelector('textarea');
        requestAnimationFrame(() => area?.focus());
        return;
      }
      const hasContent = (node.content ?? '').trim() !== '';
      const workbenchMode = node.type === 'image' && !o.isDoodle ? 'image' : node.type === 'video' ? 'video' : null;
      if (step.isDouble && hasContent && workbenchMode) {
        event.stopPropagation();
        // the click of this press must not reach the card's player (play) under the new workbench
        draggedRef.current = true;
        o.openMediaWorkbench(workbenchMode);
        return;
      }
      if (isOwnPressTarget(event.target, node.type === 'text' && !o.isEditing)) {
        event.stopPropagation();
        return;
      }
      if (!event.altKey) {
        const wasSelected = o.isSelected;
        o.onSelect(event);
        const inEditedGroup = !!node.groupId && !o.isGroupNodeLocked;
        // the stage drags the whole selection
        if (wasSelected && o.selectedCount >= 2 && !inEditedGroup) return;
      }
      event.stopPropagation();
      stopRef.current?.();
      startCardDrag(event);
    },
    [startCardDrag],
  );

  const startResize = useCallback((event: ReactMouseEvent<HTMLElement>, corner: ResizeCorner) => {
    event.stopPropagation();
    event.preventDefault();
    const { options: o, root: r } = latest.current;
    if (!r || resizingRef.current) return;
    stopRef.current?.();
    const { node } = o;
    const start = { width: r.getNodeWidth(node), height: r.getNodeHeight(node), centerX: node.x, centerY: node.y };
    const press = { x: event.clientX, y: event.clientY };
    resizingRef.current = true;
    const onMove = (move: MouseEvent) => {
      move.preventDefault();
      const zoom = usableZoom(latest.current.root?.getZoom() ?? 1);
      const frame = resizeTextFrame(start, corner, (move.clientX - press.x) / zoom, (move.clientY - press.y) / zoom);
      latest.current.root?.onResizeFrame(node.id, {
        width: frame.width,
        height: frame.height,
        x: frame.centerX,
        y: frame.centerY,
      });
    };
    const end = () => {
      stop();
      resizingRef.current = false;
      stopRef.current = null;
    };
    const stop = listenUntilGestureEnds({ move: onMove, end });
    stopRef.current = end;
  }, []);

  const consumeSuppressedClick = useCallback(() => {
    const dragged = draggedRef.current;
    draggedRef.current = false;
    return dragged;
  }, []);

  return useMemo(
    () => ({ handleMouseDown, consumeSuppressedClick, startResize }),
    [handleMouseDown, consumeSuppressedClick, startResize],
  );
}
