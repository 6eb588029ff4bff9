// The snapping guides of a drag: full-stage lines at the world positions the moving set aligned to.
import type { AlignmentGuides as Guides, StagePoint } from '../../canvas/geometry';
import { Z_INDEX } from '../../foundation/zIndex';

export interface AlignmentGuidesProps {
  guides: Guides;
  pan: StagePoint;
  scale: number;
}

const GUIDE_OPACITY = 0.7;

export function AlignmentGuides({ guides, pan, scale }: AlignmentGuidesProps) {
  const { vertical, horizontal } = guides;
  const hasVertical = typeof vertical === 'number' && Number.isFinite(vertical);
  const hasHorizontal = typeof horizontal === 'number' && Number.isFinite(horizontal);
  if (!hasVertical && !hasHorizontal) return null;
  return (
    <>
      {hasVertical && (
        <div
          data-alignment-guide="vertical"
          className="zelk-alignment-guide-vertical pointer-events-none absolute top-0 bottom-0 w-px"
          style={{ left: pan.x + vertical * scale, opacity: GUIDE_OPACITY, zIndex: Z_INDEX.alignmentGuides }}
        />
      )}
      {hasHorizontal && (
        <div
          data-alignment-guide="horizontal"
          className="zelk-alignment-guide-horizontal pointer-events-none absolute right-0 left-0 h-px"
          style={{ top: pan.y + horizontal * scale, opacity: GUIDE_OPACITY, zIndex: Z_INDEX.alignmentGuides }}
        />
      )}
    </>
  );
}
