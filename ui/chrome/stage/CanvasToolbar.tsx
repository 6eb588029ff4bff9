// The canvas controls: minimap and snap toggles, zoom out / slider / in, the zoom percentage
// (resets the zoom), fit to screen, the canvas colour and the shortcut list.
import { Keyboard, Magnet, Map as MapIcon, Maximize, Minus, Moon, Plus, Sun } from 'lucide-react';
import type { ReactNode } from 'react';
import type { CanvasTheme } from '../../node-card/nodeCardProps';
import { TEST_IDS } from '../../foundation/testIds';
import { zoomFromSlider, zoomPercentText, zoomSliderFill, ZOOM_SLIDER_MAX, ZOOM_SLIDER_MIN } from './canvasZoom';

export interface CanvasToolbarLabels {
  minimap: string;
  gridSnap: string;
  resetZoom: string;
  fitScreen: string;
  darkCanvas: string;
  lightCanvas: string;
  shortcuts: string;
}

export interface CanvasToolbarProps {
  isLight: boolean;
  showMinimap: boolean;
  showGridSnap: boolean;
  scale: number;
  canvasTheme: CanvasTheme;
  labels: CanvasToolbarLabels;
  onToggleMinimap(): void;
  onToggleGridSnap(): void;
  onScaleChange(zoom: number): void;
  onZoomOut(): void;
  onZoomIn(): void;
  onResetZoom(): void;
  onFitToScreen(): void;
  onToggleCanvasTheme(): void;
  onOpenShortcuts?(): void;
}

const ZOOM_OUT_LABEL = '缩小画布';
const ZOOM_IN_LABEL = '放大画布';
const ZOOM_SLIDER_LABEL = '画布缩放';

function ControlButton(props: {
  title: string;
  ariaLabel?: string;
  isOn?: boolean;
  isLight: boolean;
  children: ReactNode;
  disabled?: boolean;
  onClick?(): void;
}) {
  const { title, ariaLabel, isOn, isLight, children, disabled, onClick } = props;
  const on = isLight ? 'bg-black/10' : 'bg-white/15';
  const hover = isLight ? 'hover:bg-black/5' : 'hover:bg-white/10';
  return (
    <button
      type="button"
      title={title}
      aria-label={ariaLabel ?? title}
      aria-pressed={isOn}
      disabled={disabled}
      className={`flex h-8 min-w-8 items-center justify-center rounded-lg px-1.5 ${isOn ? on : hover}`}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

export function CanvasToolbar(props: CanvasToolbarProps) {
  const { isLight, showMinimap, showGridSnap, scale, canvasTheme, labels } = props;
  const fill = zoomSliderFill(scale) * 100;
  const track = isLight ? 'rgba(0,0,0,0.15)' : 'rgba(255,255,255,0.15)';
  const filled = isLight ? '#333333' : '#ffffff';
  return (
    <div
      data-testid={TEST_IDS.canvasToolbar}
      className={`flex items-center gap-1 border ${
        isLight ? 'border-black/10 bg-white text-neutral-800' : 'border-white/10 bg-neutral-900 text-neutral-100'
      }`}
      style={{ borderRadius: 12, padding: 6 }}
    >
      <ControlButton title={labels.minimap} isOn={showMinimap} isLight={isLight} onClick={props.onToggleMinimap}>
        <MapIcon size={16} aria-hidden />
      </ControlButton>
      <ControlButton title={labels.gridSnap} isOn={showGridSnap} isLight={isLight} onClick={props.onToggleGridSnap}>
        <Magnet size={16} aria-hidden />
      </ControlButton>
      <ControlButton title={ZOOM_OUT_LABEL} isLight={isLight} onClick={props.onZoomOut}>
        <Minus size={16} aria-hidden />
      </ControlButton>
      <input
        type="range"
        data-testid={TEST_IDS.canvasZoomSlider}
        aria-label={ZOOM_SLIDER_LABEL}
        title={ZOOM_SLIDER_LABEL}
        min={ZOOM_SLIDER_MIN}
        max={ZOOM_SLIDER_MAX}
        value={Math.round(scale * 100)}
        className={`h-1 w-16 cursor-pointer appearance-none rounded-full ${isLight ? 'light-slider' : ''}`}
        style={{ background: `linear-gradient(to right, ${filled} ${fill}%, ${track} ${fill}%)` }}
        onChange={(event) => props.onScaleChange(zoomFromSlider(Number(event.target.value)))}
      />
      <ControlButton title={ZOOM_IN_LABEL} isLight={isLight} onClick={props.onZoomIn}>
        <Plus size={16} aria-hidden />
      </ControlButton>
      <ControlButton title={labels.resetZoom} isLight={isLight} onClick={props.onResetZoom}>
        <span className="text-[12px] tabular-nums">{zoomPercentText(scale)}</span>
      </ControlButton>
      <ControlButton title={labels.fitScreen} isLight={isLight} onClick={props.onFitToScreen}>
        <Maximize size={16} aria-hidden />
      </ControlButton>
      <ControlButton
        title={canvasTheme === 'dark' ? labels.darkCanvas : labels.lightCanvas}
        isLight={isLight}
        onClick={props.onToggleCanvasTheme}
      >
        {canvasTheme === 'dark' ? <Moon size={16} aria-hidden /> : <Sun size={16} aria-hidden />}
      </ControlButton>
      <ControlButton
        title={labels.shortcuts}
        isLight={isLight}
        disabled={!props.onOpenShortcuts}
        onClick={props.onOpenShortcuts}
      >
        <Keyboard size={16} aria-hidden />
      </ControlButton>
    </div>
  );
}
