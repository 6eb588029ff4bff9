// Painting on a board's surface: dots and segments of the brush and eraser, lasso fill and erase,
// and lifting a selection to move it. Each segment is painted on its own, so translucent ends overlap.
import { context2d, createBoardCanvas } from './boardBitmaps';
import { polygonBounds, type Point, type Rect } from './editorView';

export interface Paint {
  color: string;
  size: number;
  opacity: number;
  erase: boolean;
}

/** A pen's pressure when it reports one, else full. */
export function pointerPressure(event: { pointerType: string; pressure: number }): number {
  return event.pointerType === 'pen' && event.pressure > 0 ? event.pressure : 1;
}

export const strokeWidth = (size: number, pressure: number) => Math.max(1, size * pressure);

function withPaint(canvas: HTMLCanvasElement, paint: Paint, draw: (context: CanvasRenderingContext2D) => void): void {
  const context = context2d(canvas);
  context.save();
  context.globalCompositeOperation = paint.erase ? 'destination-out' : 'source-over';
  context.globalAlpha = paint.opacity;
  context.fillStyle = paint.erase ? '#000000' : paint.color;
  context.strokeStyle = context.fillStyle;
  draw(context);
  context.restore();
}

export function paintDot(canvas: HTMLCanvasElement, at: Point, paint: Paint, pressure: number): void {
  withPaint(canvas, paint, (context) => {
    context.beginPath();
    context.arc(at.x, at.y, strokeWidth(paint.size, pressure) / 2, 0, Math.PI * 2);
    context.fill();
  });
}

export function paintSegment(canvas: HTMLCanvasElement, from: Point, to: Point, paint: Paint, pressure: number): void {
  withPaint(canvas, paint, (context) => {
    context.lineWidth = strokeWidth(paint.size, pressure);
    context.lineCap = 'round';
    context.lineJoin = 'round';
    context.beginPath();
    context.moveTo(from.x, from.y);
    context.lineTo(to.x, to.y);
    context.stroke();
  });
}

function tracePolygon(context: CanvasRenderingContext2D, polygon: readonly Point[]): void {
  context.beginPath();
  polygon.forEach((point, index) =>
    index === 0 ? context.moveTo(point.x, point.y) : context.lineTo(point.x, point.y),
  );
  context.closePath();
}

export function fillPolygon(
  canvas: HTMLCanvasElement,
  polygon: readonly Point[],
  color: string,
  opacity: number,
): void {
  withPaint(canvas, { color, size: 1, opacity, erase: false }, (context) => {
    tracePolygon(context, polygon);
    context.fill('evenodd');
  });
}

export function clearPolygon(canvas: HTMLCanvasElement, polygon: readonly Point[]): void {
  withPaint(canvas, { color: '#000000', size: 1, opacity: 1, erase: true }, (context) => {
    tracePolygon(context, polygon);
    context.fill('evenodd');
  });
}

/** A selection lifted off the drawing: its pixels, where they came from, and the drawing without them. */
export interface LiftedPiece {
  piece: HTMLCanvasElement;
  origin: Rect;
  rest: HTMLCanvasElement;
  polygon: Point[];
}

export function liftSelection(canvas: HTMLCanvasElement, polygon: readonly Point[]): LiftedPiece {
  const origin = polygonBounds(polygon, { w: canvas.width, h: canvas.height });
  const piece = createBoardCanvas({ w: origin.width, h: origin.height });
  const pieceContext = context2d(piece);
  pieceContext.save();
  pieceContext.translate(-origin.x, -origin.y);
  tracePolygon(pieceContext, polygon);
  pieceContext.clip('evenodd');
  pieceContext.drawImage(canvas, 0, 0);
  pieceContext.restore();
  clearPolygon(canvas, polygon);
  const rest = createBoardCanvas({ w: canvas.width, h: canvas.height });
  context2d(rest).drawImage(canvas, 0, 0);
  return { piece, origin, rest, polygon: [...polygon] };
}

/** Redraws the drawing with the lifted piece moved by (dx, dy) canvas pixels. */
export function placeLiftedPiece(canvas: HTMLCanvasElement, lifted: LiftedPiece, dx: number, dy: number): void {
  const context = context2d(canvas);
  context.save();
  context.globalCompositeOperation = 'copy';
  context.drawImage(lifted.rest, 0, 0);
  context.restore();
  context.drawImage(lifted.piece, lifted.origin.x + dx, lifted.origin.y + dy);
}
