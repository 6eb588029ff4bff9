// Note strokes burnt into a picture, on a 2D canvas context, through a box-to-source mapping.
import { arrowHeadEnds, DEFAULT_FILL_SHARE, noteTextFontSize, type NoteSourceMapping } from './notes';
import type { DrawPoint, NoteStroke } from '../canvas/records/drawing';

/** A painted text is never smaller than this many source pixels, however small the node was shown. */
const MIN_PAINTED_FONT = 12;
const MIN_PAINTED_HEAD = 10;
const TEXT_OUTLINE = 'rgba(0,0,0,0.55)';
const TEXT_OUTLINE_SHARE = 0.05;

type Painter = Pick<
  CanvasRenderingContext2D,
  | 'save'
  | 'restore'
  | 'beginPath'
  | 'moveTo'
  | 'lineTo'
  | 'stroke'
  | 'fill'
  | 'rect'
  | 'fillText'
  | 'strokeText'
  | 'globalAlpha'
  | 'strokeStyle'
  | 'fillStyle'
  | 'lineWidth'
  | 'lineCap'
  | 'lineJoin'
  | 'font'
  | 'textBaseline'
>;

export function paintNoteStrokes(context: Painter, strokes: readonly NoteStroke[], mapping: NoteSourceMapping): void {
  const at = (point: DrawPoint): DrawPoint => ({
    x: point.x * mapping.scaleX + mapping.offsetX,
    y: point.y * mapping.scaleY + mapping.offsetY,
  });
  const strokeScale = (Math.abs(mapping.strokeScaleX) + Math.abs(mapping.strokeScaleY)) / 2;
  for (const stroke of strokes) {
    if (stroke.kind === 'selection' || stroke.points.length === 0) continue;
    const first = at(stroke.points[0]);
    const last = at(stroke.points[stroke.points.length - 1]);
    context.save();
    context.globalAlpha = stroke.opacity;
    context.strokeStyle = stroke.color;
    context.fillStyle = stroke.color;
    context.lineCap = 'round';
    context.lineJoin = 'round';
    context.lineWidth = Math.max(1, stroke.size * strokeScale);
    if (stroke.kind === 'text') {
      // sized as on screen: screen pixels times source pixels per screen pixel
      const fontSize = Math.max(MIN_PAINTED_FONT, noteTextFontSize(stroke.size) * Math.abs(mapping.strokeScaleY));
      context.font = `600 ${fontSize}px sans-serif`;
      context.textBaseline = 'alphabetic';
      context.strokeStyle = TEXT_OUTLINE;
      context.lineWidth = fontSize * TEXT_OUTLINE_SHARE;
      context.strokeText(stroke.text ?? '', first.x, first.y);
      context.fillText(stroke.text ?? '', first.x, first.y);
    } else if (stroke.kind === 'rect') {
      context.beginPath();
      context.rect(
        Math.min(first.x, last.x),
        Math.min(first.y, last.y),
        Math.abs(last.x - first.x),
        Math.abs(last.y - first.y),
      );
      if (stroke.filled) {
        context.globalAlpha = stroke.fillOpacity ?? stroke.opacity * DEFAULT_FILL_SHARE;
        context.fill();
        context.globalAlpha = stroke.opacity;
      }
      context.stroke();
    } else if (stroke.kind === 'arrow') {
      const [left, right] = arrowHeadEnds(first, last, Math.max(MIN_PAINTED_HEAD, stroke.size * strokeScale * 5));
      context.beginPath();
      context.moveTo(first.x, first.y);
      context.lineTo(last.x, last.y);
      context.moveTo(left.x, left.y);
      context.lineTo(last.x, last.y);
      context.lineTo(right.x, right.y);
      context.stroke();
    } else {
      context.beginPath();
      context.moveTo(first.x, first.y);
      for (const point of stroke.points.slice(1)) {
        const mapped = at(point);
        context.lineTo(mapped.x, mapped.y);
      }
      // a lone point still leaves a dot
      if (stroke.points.length === 1) context.lineTo(first.x + 0.1, first.y);
      context.stroke();
    }
    context.restore();
  }
}
