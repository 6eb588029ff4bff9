// One edge: a wide invisible hit stroke, the thin line, the running highlight, and after a second
// of hover a delete button that follows the pointer.
import { memo, useEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from 'react';
import { clock, DELAYS } from '../../foundation/clock';
import { TEST_IDS } from '../../foundation/testIds';

export interface EdgePathProps {
  id: string;
  path: string;
  isActive: boolean;
  isBoxSelected: boolean;
  onDelete(id: string, isBoxSelected: boolean): void;
}

const HIT_STROKE_WIDTH = 20;
const DELETE_BUTTON_RADIUS = 13;
const DELETE_CROSS_HALF = 5.5;

interface Point {
  x: number;
  y: number;
}

/** The pointer in the SVG's own units (the world layer's), through the element's screen transform. */
function pointInSvg(target: SVGGraphicsElement, clientX: number, clientY: number): Point {
  const svg = target.ownerSVGElement;
  const matrix = target.getScreenCTM?.();
  if (!svg || !matrix || typeof svg.createSVGPoint !== 'function') return { x: clientX, y: clientY };
  const point = svg.createSVGPoint();
  point.x = clientX;
  point.y = clientY;
  const local = point.matrixTransform(matrix.inverse());
  return { x: local.x, y: local.y };
}

function EdgePathView({ id, path, isActive, isBoxSelected, onDelete }: EdgePathProps) {
  const [isHovered, setIsHovered] = useState(false);
  const [button, setButton] = useState<Point | null>(null);
  const timer = useRef<unknown>(null);
  const lastPoint = useRef<Point>({ x: 0, y: 0 });
  const buttonShown = useRef(false);

  const cancel = () => {
    if (timer.current !== null) clock().clearTimeout(timer.current);
    timer.current = null;
  };
  useEffect(() => cancel, []);

  const track = (event: ReactMouseEvent<SVGElement>) => {
    lastPoint.current = pointInSvg(event.currentTarget as SVGGraphicsElement, event.clientX, event.clientY);
    if (buttonShown.current) setButton(lastPoint.current);
  };

  const enter = (event: ReactMouseEvent<SVGPathElement>) => {
    track(event);
    setIsHovered(true);
    if (timer.current !== null || buttonShown.current) return;
    timer.current = clock().setTimeout(() => {
      timer.current = null;
      buttonShown.current = true;
      setButton(lastPoint.current);
    }, DELAYS.edgeDeleteHover);
  };

  const leave = () => {
    cancel();
    buttonShown.current = false;
    setButton(null);
    setIsHovered(false);
  };

  const highlighted = isActive || isBoxSelected || isHovered;
  return (
    <g data-testid={TEST_IDS.canvasEdge} data-edge-id={id} onMouseLeave={leave} style={{ color: 'currentColor' }}>
      <path
        d={path}
        fill="none"
        stroke="transparent"
        strokeWidth={HIT_STROKE_WIDTH}
        pointerEvents="stroke"
        style={{ cursor: button ? 'crosshair' : 'pointer' }}
        data-edge-hit=""
        onMouseEnter={enter}
        onMouseMove={track}
        onClick={(event) => event.stopPropagation()}
      />
      {!highlighted && (
        <path d={path} fill="none" stroke="currentColor" strokeWidth={1.5} opacity={0.42} pointerEvents="none" />
      )}
      {highlighted && (
        <>
          <path
            className="zelk-edge-dash"
            d={path}
            fill="none"
            stroke="currentColor"
            strokeWidth={2}
            strokeLinecap="butt"
            strokeDasharray="8 7"
            opacity={0.78}
            pointerEvents="none"
          />
          <path
            className="zelk-edge-spark"
            d={path}
            fill="none"
            stroke="currentColor"
            strokeWidth={1.4}
            strokeLinecap="round"
            strokeDasharray="22 180"
            opacity={0.38}
            pointerEvents="none"
          />
        </>
      )}
      {button && (
        <g
          data-testid={TEST_IDS.canvasEdgeDelete}
          transform={`translate(${button.x} ${button.y})`}
          style={{ cursor: 'pointer' }}
          onMouseMove={track}
          onMouseDown={(event) => event.stopPropagation()}
          onClick={(event) => {
            event.stopPropagation();
            leave();
            onDelete(id, isBoxSelected);
          }}
        >
          <circle r={DELETE_BUTTON_RADIUS} fill="#2a2a2a" stroke="rgba(255,255,255,0.18)" strokeWidth={1} />
          <path
            d={`M ${-DELETE_CROSS_HALF} ${-DELETE_CROSS_HALF} L ${DELETE_CROSS_HALF} ${DELETE_CROSS_HALF} M ${DELETE_CROSS_HALF} ${-DELETE_CROSS_HALF} L ${-DELETE_CROSS_HALF} ${DELETE_CROSS_HALF}`}
            stroke="#ffffff"
            strokeWidth={1.6}
            strokeLinecap="round"
            pointerEvents="none"
          />
        </g>
      )}
    </g>
  );
}

export const EdgePath = memo(EdgePathView);
