// The box being dragged out on the stage, between its two corners in stage pixels.
import { Z_INDEX } from '../../foundation/zIndex';
import type { MarqueeRect } from '../../canvas/interactionState';

export interface MarqueeRectangleProps {
  box: MarqueeRect | null;
  isLight: boolean;
}

export function MarqueeRectangle({ box, isLight }: MarqueeRectangleProps) {
  if (!box) return null;
  return (
    <div
      className="pointer-events-none absolute"
      style={{
        left: Math.min(box.startX, box.endX),
        top: Math.min(box.startY, box.endY),
        width: Math.abs(box.endX - box.startX),
        height: Math.abs(box.endY - box.startY),
        borderRadius: 4,
        background: isLight ? 'rgba(184,138,50,0.06)' : 'rgba(184,138,50,0.08)',
        border: '1px dashed rgba(214,169,61,0.72)',
        boxShadow: '0 0 8px rgba(184,138,50,0.12)',
        zIndex: Z_INDEX.marquee,
      }}
    />
  );
}
