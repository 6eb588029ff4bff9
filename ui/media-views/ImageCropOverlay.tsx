// The crop rectangle over the picture box: a move from inside it, a resize from a corner, freely or
// at a fixed ratio. It keeps no rectangle of its own; every change goes out through onChange.
import { useEffect, useRef, type PointerEvent as ReactPointerEvent } from 'react';
import { TEST_IDS } from '../foundation/testIds';
import { moveCropRect, resizeCropRectAtRatio, resizeCropRectFree, type CropHandle, type CropRect } from './raster';

export interface ImageCropOverlayProps {
  rect: CropRect;
  onChange: (rect: CropRect) => void;
  aspectRatio?: number | null;
}

const HANDLES: readonly { handle: CropHandle; label: string; style: { left: string; top: string } }[] = [
  { handle: 'north-west', label: '调整左上裁切边界', style: { left: '0%', top: '0%' } },
  { handle: 'north-east', label: '调整右上裁切边界', style: { left: '100%', top: '0%' } },
  { handle: 'south-west', label: '调整左下裁切边界', style: { left: '0%', top: '100%' } },
  { handle: 'south-east', label: '调整右下裁切边界', style: { left: '100%', top: '100%' } },
];
const HANDLE_SIZE = 12;
const SHADE = 'rgba(0, 0, 0, 0.58)';

interface Gesture {
  kind: 'move' | CropHandle;
  start: CropRect;
  startX: number;
  startY: number;
  box: DOMRect;
  element: Element;
  pointerId: number;
}

const percent = (value: number) => `${value * 100}%`;

export function ImageCropOverlay({ rect, onChange, aspectRatio = null }: ImageCropOverlayProps) {
  const boxRef = useRef<HTMLDivElement>(null);
  const gesture = useRef<Gesture | null>(null);
  const latest = useRef({ onChange, aspectRatio });
  useEffect(() => {
    latest.current = { onChange, aspectRatio };
  }, [onChange, aspectRatio]);

  const end = () => {
    const current = gesture.current;
    gesture.current = null;
    if (current?.element.hasPointerCapture?.(current.pointerId))
      current.element.releasePointerCapture(current.pointerId);
  };

  // the release may land outside the picture, and a lost focus never sends one
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') end();
    };
    window.addEventListener('pointerup', end);
    window.addEventListener('pointercancel', end);
    window.addEventListener('blur', end);
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('pointerup', end);
      window.removeEventListener('pointercancel', end);
      window.removeEventListener('blur', end);
      window.removeEventListener('keydown', onKey);
    };
  }, []);

  const begin = (kind: Gesture['kind'], event: ReactPointerEvent<HTMLElement>) => {
    if (event.button !== 0 || !boxRef.current) return;
    event.preventDefault();
    event.stopPropagation();
    const element = event.currentTarget;
    element.setPointerCapture?.(event.pointerId);
    gesture.current = {
      kind,
      start: rect,
      startX: event.clientX,
      startY: event.clientY,
      box: boxRef.current.getBoundingClientRect(),
      element,
      pointerId: event.pointerId,
    };
  };

  const move = (event: ReactPointerEvent<HTMLElement>) => {
    const current = gesture.current;
    if (!current || event.pointerId !== current.pointerId) return;
    event.stopPropagation();
    const { box, start } = current;
    const width = Math.max(1, box.width);
    const height = Math.max(1, box.height);
    const dx = (event.clientX - current.startX) / width;
    const dy = (event.clientY - current.startY) / height;
    const ratio = latest.current.aspectRatio;
    let next: CropRect;
    if (current.kind === 'move') next = moveCropRect(start, dx, dy);
    else if (ratio && ratio > 0) {
      const pointer = { x: (event.clientX - box.left) / width, y: (event.clientY - box.top) / height };
      next = resizeCropRectAtRatio(start, current.kind, pointer, ratio, { width, height });
    } else next = resizeCropRectFree(start, current.kind, dx, dy);
    latest.current.onChange(next);
  };

  return (
    <div
      ref={boxRef}
      data-testid={TEST_IDS.imageCropOverlay}
      className="absolute inset-0"
      style={{ touchAction: 'none' }}
      onMouseDown={(event) => event.stopPropagation()}
    >
      {/* the darkened outside: four bands around the rectangle */}
      <div
        className="pointer-events-none absolute inset-x-0 top-0"
        style={{ height: percent(rect.y), background: SHADE }}
      />
      <div
        className="pointer-events-none absolute inset-x-0 bottom-0"
        style={{ height: percent(1 - rect.y - rect.height), background: SHADE }}
      />
      <div
        className="pointer-events-none absolute left-0"
        style={{ top: percent(rect.y), height: percent(rect.height), width: percent(rect.x), background: SHADE }}
      />
      <div
        className="pointer-events-none absolute right-0"
        style={{
          top: percent(rect.y),
          height: percent(rect.height),
          width: percent(1 - rect.x - rect.width),
          background: SHADE,
        }}
      />
      <div
        className="absolute cursor-move border-2 border-white"
        style={{
          left: percent(rect.x),
          top: percent(rect.y),
          width: percent(rect.width),
          height: percent(rect.height),
        }}
        onPointerDown={(event) => begin('move', event)}
        onPointerMove={move}
        onPointerUp={end}
        onPointerCancel={end}
        onLostPointerCapture={end}
      >
        {[1, 2].map((third) => (
          <div key={`v${third}`}>
            <div
              className="pointer-events-none absolute inset-y-0 border-l border-dashed border-white/70"
              style={{ left: `${(third * 100) / 3}%` }}
            />
            <div
              className="pointer-events-none absolute inset-x-0 border-t border-dashed border-white/70"
              style={{ top: `${(third * 100) / 3}%` }}
            />
          </div>
        ))}
        {HANDLES.map(({ handle, label, style }) => (
          <button
            key={handle}
            type="button"
            aria-label={label}
            data-crop-handle={handle}
            className="absolute -translate-x-1/2 -translate-y-1/2 border-2 border-white bg-gray-900"
            style={{
              ...style,
              width: HANDLE_SIZE,
              height: HANDLE_SIZE,
              cursor: handle === 'north-west' || handle === 'south-east' ? 'nwse-resize' : 'nesw-resize',
            }}
            onPointerDown={(event) => begin(handle, event)}
            onPointerMove={move}
            onPointerUp={end}
            onPointerCancel={end}
            onLostPointerCapture={end}
          />
        ))}
      </div>
    </div>
  );
}
