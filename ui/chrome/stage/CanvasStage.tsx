// The stage: the measured element under the canvas column with the dot grid as its background.
// Presses, double clicks and drops belong to the pointer and file-drop handling passed in.
import {
  useLayoutEffect,
  type DragEvent,
  type MouseEvent,
  type PointerEvent,
  type ReactNode,
  type RefObject,
} from 'react';
import type { StageClientRect, StagePoint } from '../../canvas/geometry';
import { DATA_ATTRIBUTES, TEST_IDS } from '../../foundation/testIds';
import { Z_INDEX } from '../../foundation/zIndex';
import { dotGridStyle } from './dotGrid';

export interface StageHandlers {
  onMouseDownCapture?(event: MouseEvent<HTMLDivElement>): void;
  onMouseDown?(event: MouseEvent<HTMLDivElement>): void;
  onPointerMove?(event: PointerEvent<HTMLDivElement>): void;
  onDoubleClick?(event: MouseEvent<HTMLDivElement>): void;
  onDragOver?(event: DragEvent<HTMLDivElement>): void;
  onDragEnter?(event: DragEvent<HTMLDivElement>): void;
  onDrop?(event: DragEvent<HTMLDivElement>): void;
  onClick?(event: MouseEvent<HTMLDivElement>): void;
}

export interface CanvasStageProps {
  stageRef: RefObject<HTMLDivElement | null>;
  pan: StagePoint;
  zoom: number;
  isLight: boolean;
  dotOpacity: number;
  dotSize: number;
  dotSpacing: number;
  handlers: StageHandlers;
  /** The stage's client box, at mount and on every resize. */
  onStageRect(rect: StageClientRect): void;
  children: ReactNode;
}

export function CanvasStage({
  stageRef,
  pan,
  zoom,
  isLight,
  dotOpacity,
  dotSize,
  dotSpacing,
  handlers,
  onStageRect,
  children,
}: CanvasStageProps) {
  useLayoutEffect(() => {
    const element = stageRef.current;
    if (!element) return;
    const measure = () => {
      const rect = element.getBoundingClientRect();
      onStageRect({ left: rect.left, top: rect.top, width: rect.width, height: rect.height });
    };
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [stageRef, onStageRect]);

  return (
    <div
      ref={stageRef}
      {...{ [DATA_ATTRIBUTES.canvasStage]: '' }}
      data-testid={TEST_IDS.canvasStage}
      // clip, not hidden: a hidden box still scrolls, and the browser scrolls it to bring a caret or
      // a focused field past the window's edge into sight, leaving every card off its place in the view
      className="relative flex-1 overflow-clip"
      style={{ ...dotGridStyle({ isLight, pan, zoom, dotOpacity, dotSize, dotSpacing }), zIndex: Z_INDEX.stage }}
      {...handlers}
    >
      {children}
    </div>
  );
}
