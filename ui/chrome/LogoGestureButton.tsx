// The logo: a tap toggles immersive mode, a sideways drag the projects, a downward drag the settings.
// The logo follows the drag along one axis and springs back on release.
import { useEffect, useRef, useState, type MouseEvent as ReactMouseEvent, type ReactNode } from 'react';
import { lockLogoAxis, logoGestureOutcome, logoOffset, type LogoAxis } from './logoGesture';

export const LOGO_BUTTON_TEST_ID = 'logo-gesture-button';

export interface LogoGestureButtonProps {
  onToggleProjects(): void;
  onToggleSettings(): void;
  onToggleImmersive(): void;
  isImmersiveMode: boolean;
  canvasTheme: 'light' | 'dark';
  logoSize?: number;
  sideContent?: ReactNode;
  /** Space between the logo and the side content, in the logo's own pixels (default 6). */
  sideGap?: number;
}

interface Drag {
  startX: number;
  startY: number;
  axis: LogoAxis | null;
}

export function LogoGestureButton(props: LogoGestureButtonProps) {
  const { isImmersiveMode } = props;
  const size = props.logoSize ?? 64;
  const [offset, setOffset] = useState({ x: 0, y: 0 });
  const [pressed, setPressed] = useState(false);
  const drag = useRef<Drag | null>(null);
  const detach = useRef<(() => void) | null>(null);
  const latest = useRef(props);
  useEffect(() => {
    latest.current = props;
  });
  useEffect(() => () => detach.current?.(), []);

  const onMouseDown = (event: ReactMouseEvent<HTMLButtonElement>) => {
    if (event.button !== 0) return;
    event.preventDefault();
    event.stopPropagation();
    detach.current?.();
    drag.current = { startX: event.clientX, startY: event.clientY, axis: null };
    setPressed(true);
    const onMove = (move: MouseEvent) => {
      const state = drag.current;
      if (!state) return;
      const dx = move.clientX - state.startX;
      const dy = move.clientY - state.startY;
      state.axis = lockLogoAxis(state.axis, dx, dy);
      // immersive mode keeps the logo in place: only a tap leaves it
      if (!latest.current.isImmersiveMode) setOffset(logoOffset(state.axis, dx, dy));
    };
    const onUp = (up: MouseEvent) => {
      const state = drag.current;
      stop();
      if (!state) return;
      const outcome = logoGestureOutcome(up.clientX - state.startX, up.clientY - state.startY);
      const current = latest.current;
      if (current.isImmersiveMode) {
        if (outcome === 'immersive') current.onToggleImmersive();
        return;
      }
      if (outcome === 'projects') current.onToggleProjects();
      else if (outcome === 'settings') current.onToggleSettings();
      else if (outcome === 'immersive') current.onToggleImmersive();
    };
    const stop = () => {
      window.removeEventListener('mousemove', onMove);
      window.removeEventListener('mouseup', onUp);
      drag.current = null;
      detach.current = null;
      setPressed(false);
      setOffset({ x: 0, y: 0 });
    };
    window.addEventListener('mousemove', onMove);
    window.addEventListener('mouseup', onUp);
    detach.current = stop;
  };

  return (
    <div className="pointer-events-auto flex items-center">
      <button
        type="button"
        data-testid={LOGO_BUTTON_TEST_ID}
        aria-label="Zelk"
        aria-pressed={isImmersiveMode}
        onMouseDown={onMouseDown}
        className="flex shrink-0 cursor-grab items-center justify-center select-none"
        style={{
          width: size,
          height: size,
          borderRadius: 16,
          // the picture is a full rounded square of its own: a backing colour would ring it
          background: 'transparent',
          opacity: isImmersiveMode ? 0.5 : 1,
          transform: `translate(${offset.x}px, ${offset.y}px) scale(${pressed ? 0.92 : 1})`,
          // no spring while the logo follows the pointer
          transition:
            pressed && (offset.x !== 0 || offset.y !== 0)
              ? 'opacity 0.3s ease'
              : 'transform 0.4s cubic-bezier(0.34, 1.56, 0.64, 1), opacity 0.3s ease',
        }}
      >
        <img src="/logo.svg" alt="" draggable={false} style={{ width: size, height: size }} />
      </button>
      {props.sideContent && <div style={{ marginLeft: props.sideGap ?? 6 }}>{props.sideContent}</div>}
    </div>
  );
}
