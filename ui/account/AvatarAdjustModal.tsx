// The round crop editor of a new avatar; loaded on demand (see avatarAdjustModalLoader.ts).
import { useBlockingDialog } from '../foundation/blockingDialog';
import { X, ZoomIn, ZoomOut } from 'lucide-react';
import { useRef, useState, type PointerEvent } from 'react';
import { TEST_IDS } from '../foundation/testIds';
import { useDismissOnEscape } from '../foundation/useDismissOnEscape';
import { Z_INDEX } from '../foundation/zIndex';
import { renderAvatarJpeg } from './avatarCanvas';
import {
  AVATAR_CROP,
  clampOffset,
  clampZoom,
  picturePosition,
  shownSize,
  sourceSquare,
  type Offset,
  type Size,
} from './avatarCrop';
import { AVATAR_EDITOR_TEXTS } from './profileTexts';

export interface AvatarAdjustModalProps {
  /** the picked picture as a data URL */
  source: string;
  isLight: boolean;
  onCancel: () => void;
  onConfirm: (dataUrl: string) => void;
}

const UNLOADED: Size = { width: 1, height: 1 };

export function AvatarAdjustModal({ source, isLight, onCancel, onConfirm }: AvatarAdjustModalProps) {
  const blockingRef = useRef<HTMLDivElement>(null);
  useBlockingDialog(blockingRef);
  useDismissOnEscape(onCancel);
  const imageRef = useRef<HTMLImageElement>(null);
  const drag = useRef<{ pointerId: number; x: number; y: number } | null>(null);
  const [natural, setNatural] = useState<Size>(UNLOADED);
  const [zoom, setZoom] = useState(1);
  const [offset, setOffset] = useState<Offset>({ x: 0, y: 0 });
  const shown = shownSize(natural, zoom);
  const { left, top } = picturePosition(offset, shown);

  const onLoad = () => {
    const image = imageRef.current;
    setNatural({ width: image?.naturalWidth || 1, height: image?.naturalHeight || 1 });
    setZoom(1);
    setOffset({ x: 0, y: 0 });
  };

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (drag.current) return;
    event.currentTarget.setPointerCapture?.(event.pointerId);
    drag.current = { pointerId: event.pointerId, x: event.clientX, y: event.clientY };
  };
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const start = drag.current;
    if (!start || start.pointerId !== event.pointerId) return;
    const dx = event.clientX - start.x;
    const dy = event.clientY - start.y;
    drag.current = { ...start, x: event.clientX, y: event.clientY };
    setOffset((previous) => clampOffset({ x: previous.x + dx, y: previous.y + dy }, shown));
  };
  const endDrag = (event: PointerEvent<HTMLDivElement>) => {
    if (drag.current?.pointerId === event.pointerId) drag.current = null;
  };

  const confirm = () => {
    const image = imageRef.current;
    if (!image?.naturalWidth || !image.naturalHeight) return;
    const dataUrl = renderAvatarJpeg(image, sourceSquare(natural, zoom, offset));
    if (dataUrl) onConfirm(dataUrl);
  };

  const card = isLight ? { background: '#ffffff', color: '#18181b' } : { background: '#18181b', color: '#f4f4f5' };
  const muted = isLight ? '#71717a' : '#a1a1aa';

  return (
    <div
      ref={blockingRef}
      data-testid={TEST_IDS.avatarAdjustModal}
      className="fixed inset-0 flex items-center justify-center backdrop-blur-sm"
      style={{ zIndex: Z_INDEX.cropEditor, background: 'rgba(0, 0, 0, 0.55)' }}
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onCancel();
      }}
    >
      <section
        role="dialog"
        aria-modal="true"
        aria-label={AVATAR_EDITOR_TEXTS.title}
        className="flex flex-col items-center gap-4 rounded-2xl p-5 shadow-2xl"
        style={{ ...card, width: 380, maxWidth: '94vw' }}
      >
        <header className="flex w-full items-center justify-between">
          <h2 className="text-base font-semibold">{AVATAR_EDITOR_TEXTS.title}</h2>
          <button
            type="button"
            aria-label={AVATAR_EDITOR_TEXTS.close}
            onClick={onCancel}
            className="rounded p-1 opacity-70 hover:opacity-100"
          >
            <X size={16} aria-hidden="true" />
          </button>
        </header>
        <div
          className="relative shrink-0 cursor-grab touch-none overflow-hidden rounded-full select-none"
          style={{ width: AVATAR_CROP.circle, height: AVATAR_CROP.circle, background: '#000' }}
          onPointerDown={onPointerDown}
          onPointerMove={onPointerMove}
          onPointerUp={endDrag}
          onPointerCancel={endDrag}
        >
          <img
            ref={imageRef}
            src={source}
            alt={AVATAR_EDITOR_TEXTS.preview}
            draggable={false}
            onLoad={onLoad}
            className="pointer-events-none absolute max-w-none"
            style={{ left, top, width: shown.width, height: shown.height }}
          />
          <div
            className="pointer-events-none absolute inset-0 rounded-full"
            style={{ boxShadow: 'inset 0 0 0 1px #ffffff59' }}
          />
        </div>
        <div className="flex w-full items-center gap-2" style={{ color: muted }}>
          <ZoomOut size={16} aria-hidden="true" />
          <input
            type="range"
            aria-label={AVATAR_EDITOR_TEXTS.zoom}
            min={AVATAR_CROP.minZoom}
            max={AVATAR_CROP.maxZoom}
            step={AVATAR_CROP.zoomStep}
            value={zoom}
            onChange={(event) => {
              const next = clampZoom(Number(event.target.value));
              setZoom(next);
              setOffset((previous) => clampOffset(previous, shownSize(natural, next)));
            }}
            className={`video-duration-slider ${isLight ? 'video-duration-slider-light' : 'video-duration-slider-dark'} flex-1`}
          />
          <ZoomIn size={16} aria-hidden="true" />
        </div>
        <p className="text-xs" style={{ color: muted }}>
          {AVATAR_EDITOR_TEXTS.hint}
        </p>
        <div className="flex w-full justify-end gap-2">
          <button type="button" onClick={onCancel} className="rounded-lg border border-current/20 px-3 py-1.5 text-sm">
            {AVATAR_EDITOR_TEXTS.cancel}
          </button>
          <button type="button" onClick={confirm} className="rounded-lg bg-blue-600 px-3 py-1.5 text-sm text-white">
            {AVATAR_EDITOR_TEXTS.confirm}
          </button>
        </div>
      </section>
    </div>
  );
}
