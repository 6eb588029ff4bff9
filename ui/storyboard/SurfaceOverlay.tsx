// What lies over the drawing in canvas coordinates: guides, the lasso outline and the eraser ring.
import { GUIDE_GRID_STEP, type Guides } from './editorChoices';
import type { Point } from './editorView';
import type { CanvasSize } from '../canvas/records/storyboard';

export interface SurfaceOverlayProps {
  size: CanvasSize;
  guides: Guides;
  lasso: readonly Point[];
  eraserRing: { at: Point; radius: number } | null;
}

const line = (key: string, x1: number, y1: number, x2: number, y2: number) => ({ key, x1, y1, x2, y2 });

function guideLines(size: CanvasSize, guides: Guides) {
  const { w, h } = size;
  const grid = [];
  if (guides.grid) {
    for (let x = GUIDE_GRID_STEP; x < w; x += GUIDE_GRID_STEP) grid.push(line(`gx${x}`, x, 0, x, h));
    for (let y = GUIDE_GRID_STEP; y < h; y += GUIDE_GRID_STEP) grid.push(line(`gy${y}`, 0, y, w, y));
  }
  const center = guides.center ? [line('cx', w / 2, 0, w / 2, h), line('cy', 0, h / 2, w, h / 2)] : [];
  const thirds = guides.thirds
    ? [1, 2].flatMap((i) => [
        line(`tx${i}`, (w * i) / 3, 0, (w * i) / 3, h),
        line(`ty${i}`, 0, (h * i) / 3, w, (h * i) / 3),
      ])
    : [];
  return { grid, center, thirds };
}

export function SurfaceOverlay({ size, guides, lasso, eraserRing }: SurfaceOverlayProps) {
  const { grid, center, thirds } = guideLines(size, guides);
  const points = lasso.map((point) => `${point.x},${point.y}`).join(' ');
  return (
    <svg
      className="pointer-events-none absolute inset-0 h-full w-full"
      viewBox={`0 0 ${size.w} ${size.h}`}
      preserveAspectRatio="none"
      aria-hidden
    >
      {grid.map(({ key, ...ends }) => (
        <line key={key} {...ends} stroke="rgba(59,130,246,0.18)" strokeWidth={2} />
      ))}
      {center.map(({ key, ...ends }) => (
        <line key={key} {...ends} stroke="rgba(239,68,68,0.5)" strokeWidth={3} strokeDasharray="20 14" />
      ))}
      {thirds.map(({ key, ...ends }) => (
        <line key={key} {...ends} stroke="rgba(245,158,11,0.5)" strokeWidth={3} strokeDasharray="18 14" />
      ))}
      {lasso.length > 1 && (
        <polygon
          points={points}
          fill={lasso.length >= 3 ? 'rgba(59,130,246,0.08)' : 'none'}
          stroke="rgba(37,99,235,0.95)"
          strokeWidth={2}
          strokeDasharray="12 8"
          vectorEffect="non-scaling-stroke"
        >
          <animate attributeName="stroke-dashoffset" from="0" to="-20" dur="0.7s" repeatCount="indefinite" />
        </polygon>
      )}
      {eraserRing && (
        <g>
          <circle
            cx={eraserRing.at.x}
            cy={eraserRing.at.y}
            r={eraserRing.radius}
            fill="none"
            stroke="rgba(17,24,39,0.8)"
            strokeWidth={1.5}
            strokeDasharray="10 7"
            vectorEffect="non-scaling-stroke"
          />
          <circle cx={eraserRing.at.x} cy={eraserRing.at.y} r={2.5} fill="rgba(17,24,39,0.8)" />
        </g>
      )}
    </svg>
  );
}
