// The note's strokes on screen, in the surface's own pixels, so line widths, text and arrow heads
// keep their size however unevenly the 1000 × 1000 box is stretched over the surface.
import { memo } from 'react';
import { DATA_ATTRIBUTES } from '../foundation/testIds';
import { arrowHeadEnds, DEFAULT_FILL_SHARE, noteTextFontSize } from './notes';
import { NOTE_BOX_SIZE, type DrawPoint, type NoteStroke } from '../canvas/records/drawing';

const SELECTION_DASH = '12 8';
const TEXT_OUTLINE = 'rgba(0,0,0,0.55)';
const TEXT_OUTLINE_WIDTH = 2;
/** A single-point freehand stroke is drawn this long, so it shows as a dot. */
const DOT_LENGTH = 0.1;

interface Scale {
  x: number;
  y: number;
}

function StrokeShape({ stroke, scale }: { stroke: NoteStroke; scale: Scale }) {
  const at = (point: DrawPoint) => ({ x: point.x * scale.x, y: point.y * scale.y });
  const first = at(stroke.points[0]);
  const last = at(stroke.points[stroke.points.length - 1]);
  const line = {
    stroke: stroke.color,
    strokeWidth: stroke.size,
    strokeOpacity: stroke.opacity,
    strokeLinecap: 'round' as const,
    strokeLinejoin: 'round' as const,
    fill: 'none',
  };
  switch (stroke.kind) {
    case 'rect':
    case 'selection':
      return (
        <rect
          {...{ [DATA_ATTRIBUTES.noteStroke]: stroke.kind }}
          x={Math.min(first.x, last.x)}
          y={Math.min(first.y, last.y)}
          width={Math.abs(last.x - first.x)}
          height={Math.abs(last.y - first.y)}
          {...line}
          strokeLinecap={undefined}
          fill={stroke.filled ? stroke.color : 'none'}
          fillOpacity={stroke.filled ? (stroke.fillOpacity ?? stroke.opacity * DEFAULT_FILL_SHARE) : undefined}
          strokeDasharray={stroke.kind === 'selection' ? SELECTION_DASH : undefined}
        />
      );
    case 'text':
      return (
        <text
          {...{ [DATA_ATTRIBUTES.noteStroke]: 'text' }}
          x={first.x}
          y={first.y}
          fontSize={noteTextFontSize(stroke.size)}
          fontWeight={600}
          fill={stroke.color}
          fillOpacity={stroke.opacity}
          stroke={TEXT_OUTLINE}
          strokeWidth={TEXT_OUTLINE_WIDTH}
          paintOrder="stroke"
        >
          {stroke.text ?? ''}
        </text>
      );
    case 'arrow': {
      const [left, right] = arrowHeadEnds(first, last, Math.max(18, stroke.size * 5));
      return (
        <path
          {...{ [DATA_ATTRIBUTES.noteStroke]: 'arrow' }}
          d={`M${first.x} ${first.y}L${last.x} ${last.y}M${left.x} ${left.y}L${last.x} ${last.y}L${right.x} ${right.y}`}
          {...line}
        />
      );
    }
    default: {
      const rest =
        stroke.points.length > 1 ? stroke.points.slice(1).map(at) : [{ x: first.x + DOT_LENGTH, y: first.y }];
      return (
        <path
          {...{ [DATA_ATTRIBUTES.noteStroke]: 'freehand' }}
          d={`M${first.x} ${first.y}${rest.map((point) => `L${point.x} ${point.y}`).join('')}`}
          {...line}
        />
      );
    }
  }
}

export interface NoteStrokesSvgProps {
  strokes: readonly NoteStroke[];
  /** The stroke in progress, drawn last. */
  draft: NoteStroke | null;
  width: number;
  height: number;
}

export const NoteStrokesSvg = memo(function NoteStrokesSvg({ strokes, draft, width, height }: NoteStrokesSvgProps) {
  const scale = { x: width / NOTE_BOX_SIZE, y: height / NOTE_BOX_SIZE };
  const shown = draft ? [...strokes, draft] : strokes;
  return (
    <svg
      className="pointer-events-none absolute inset-0 overflow-visible"
      width="100%"
      height="100%"
      viewBox={`0 0 ${width} ${height}`}
      preserveAspectRatio="none"
    >
      {shown
        .filter((stroke) => stroke.points.length > 0)
        .map((stroke, index) => (
          // stored notes may repeat an id
          <StrokeShape key={`${index}:${stroke.id}`} stroke={stroke} scale={scale} />
        ))}
    </svg>
  );
});
