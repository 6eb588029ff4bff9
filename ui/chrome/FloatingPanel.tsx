// The floating settings card and its rows: a draggable 360 × 640 card centred on a point, sliders
// whose track fills up to the value, section headings and dividers.
import { X } from 'lucide-react';
import type { ChangeEvent, CSSProperties, MouseEvent, ReactNode } from 'react';
import { Z_INDEX } from '../foundation/zIndex';
import { sliderFill } from './interfaceSliders';
import { useDismissOnEscape } from '../foundation/useDismissOnEscape';

export interface FloatingPanelProps {
  isLight: boolean;
  /** The panel's centre, window pixels. */
  x: number;
  y: number;
  title: string;
  resetLabel: string;
  children?: ReactNode;
  onClose(): void;
  onReset(): void;
  onDragStart(event: MouseEvent<HTMLElement>): void;
  testId?: string;
}

const PANEL_WIDTH = 360;
const PANEL_HEIGHT = 640;
/** Room the card keeps from the window's top and bottom when the window is lower than the card. */
const PANEL_MARGIN = 8;

export function FloatingPanel(props: FloatingPanelProps) {
  const { isLight, x, y } = props;
  // a low window gets a shorter card, inside it; its rows scroll
  const height = Math.min(PANEL_HEIGHT, window.innerHeight - 2 * PANEL_MARGIN);
  const top = Math.max(PANEL_MARGIN, Math.min(y - height / 2, window.innerHeight - height - PANEL_MARGIN));
  useDismissOnEscape(props.onClose);
  return (
    <>
      {/* the page under the panel takes no presses while it is open: a press there closes it */}
      <div
        aria-hidden
        data-testid={props.testId ? `${props.testId}-backdrop` : undefined}
        className="fixed inset-0"
        style={{ background: 'rgba(0,0,0,0.2)', zIndex: Z_INDEX.interfaceSettingsBackdrop }}
        onMouseDown={(event) => {
          event.stopPropagation();
          if (event.target === event.currentTarget) props.onClose();
        }}
      />
      <div
        role="dialog"
        aria-label={props.title}
        data-testid={props.testId}
        className="fixed flex flex-col overflow-hidden border shadow-2xl"
        style={{
          left: x - PANEL_WIDTH / 2,
          top,
          width: PANEL_WIDTH,
          height,
          borderRadius: 16,
          background: isLight ? '#ffffff' : '#1c1c1e',
          borderColor: isLight ? 'rgba(0,0,0,0.08)' : 'rgba(255,255,255,0.08)',
          color: isLight ? '#1a1a1a' : '#eee',
          zIndex: Z_INDEX.interfaceSettingsPanel,
        }}
        onMouseDown={(event) => event.stopPropagation()}
      >
        <div aria-hidden className="absolute top-0 bottom-0 left-0 w-3 cursor-move" onMouseDown={props.onDragStart} />
        <div className="flex cursor-move items-center justify-between px-5 py-3" onMouseDown={props.onDragStart}>
          <span className="text-[13px] font-semibold">{props.title}</span>
          <button
            type="button"
            aria-label="close"
            onMouseDown={(event) => event.stopPropagation()}
            onClick={props.onClose}
            className={`flex h-6 w-6 items-center justify-center rounded-md ${isLight ? 'hover:bg-black/5' : 'hover:bg-white/10'}`}
          >
            <X size={14} aria-hidden />
          </button>
        </div>
        <div className="settings-scroll-area flex-1 overflow-y-auto p-5" style={{ scrollBehavior: 'smooth' }}>
          {props.children}
          <PanelDivider isLight={isLight} />
          <button
            type="button"
            onClick={(event) => {
              event.stopPropagation();
              props.onReset();
            }}
            className={`w-full rounded-lg py-2 text-[11px] transition-transform active:scale-[0.97] ${
              isLight ? 'hover:!bg-[rgba(0,0,0,0.08)]' : 'hover:!bg-[rgba(255,255,255,0.1)]'
            }`}
            style={{
              color: isLight ? '#888' : '#aaa',
              background: isLight ? 'rgba(0,0,0,0.04)' : 'rgba(255,255,255,0.06)',
            }}
          >
            {props.resetLabel}
          </button>
        </div>
      </div>
    </>
  );
}

export interface SliderRowProps {
  isLight: boolean;
  label: string;
  displayValue: string;
  min: number;
  max: number;
  step: number;
  value: number;
  onChange(value: number): void;
}

export function SliderRow({ isLight, label, displayValue, min, max, step, value, onChange }: SliderRowProps) {
  const fill = sliderFill(value, min, max);
  const filled = isLight ? '#a1a1aa' : '#52525b';
  const rest = isLight ? 'rgba(0,0,0,0.1)' : 'rgba(255,255,255,0.1)';
  const track: CSSProperties = {
    background: `linear-gradient(to right, ${filled} 0%, ${filled} ${fill}%, ${rest} ${fill}%, ${rest} 100%)`,
  };
  return (
    <label className="mb-3 flex flex-col gap-1.5">
      <span className="flex items-center justify-between text-[11px]">
        <span style={{ color: isLight ? '#52525b' : '#d4d4d8' }}>{label}</span>
        <span className="font-mono" style={{ color: isLight ? '#71717a' : '#a1a1aa' }}>
          {displayValue}
        </span>
      </span>
      <input
        type="range"
        aria-label={label}
        min={min}
        max={max}
        step={step}
        value={value}
        onChange={(event: ChangeEvent<HTMLInputElement>) => onChange(Number(event.target.value))}
        className="h-1 w-full cursor-pointer appearance-none rounded-full"
        style={track}
      />
    </label>
  );
}

export function SectionHeading({ isLight, children }: { isLight: boolean; children: ReactNode }) {
  return (
    <h3
      className="mb-3 text-[11px] font-semibold tracking-widest uppercase"
      style={{ color: isLight ? '#71717a' : '#a1a1aa' }}
    >
      {children}
    </h3>
  );
}

export function PanelDivider({ isLight }: { isLight: boolean }) {
  return (
    <div
      role="separator"
      className="my-3 h-px"
      style={{ background: isLight ? 'rgba(0,0,0,0.06)' : 'rgba(255,255,255,0.06)' }}
    />
  );
}
