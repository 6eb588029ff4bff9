// The larger look at a reference while the pointer rests on its chip or thumbnail.
import { Music } from 'lucide-react';
import { createPortal } from 'react-dom';
import { TEST_IDS } from '../foundation/testIds';
import { Z_INDEX } from '../foundation/zIndex';
import type { ScreenRect } from './PromptReferenceEditor';
import type { HoverPreviewTarget } from './ReferenceThumbnail';

const PREVIEW_WIDTH = 160;
const GAP_BELOW = 8;

export interface ReferenceHoverPreviewProps {
  target: HoverPreviewTarget;
  rect: ScreenRect;
  isLight: boolean;
}

export function ReferenceHoverPreview({ target, rect, isLight }: ReferenceHoverPreviewProps) {
  const body = (() => {
    if (target.type === 'audio') {
      return (
        <div className="flex items-center justify-center" style={{ height: 120 }}>
          <Music size={32} color={target.color} />
        </div>
      );
    }
    if (target.type === 'text') {
      return (
        <div className="overflow-hidden p-2 text-[12px] break-words whitespace-pre-wrap" style={{ maxHeight: 160 }}>
          {target.content || target.label}
        </div>
      );
    }
    if (!target.content) return null;
    const fit = { maxWidth: PREVIEW_WIDTH, maxHeight: PREVIEW_WIDTH };
    return target.type === 'video' ? (
      <video src={target.content} muted autoPlay loop playsInline className="block object-contain" style={fit} />
    ) : (
      <img src={target.content} alt="" draggable={false} className="block object-contain" style={fit} />
    );
  })();
  return createPortal(
    <div
      data-testid={TEST_IDS.referenceHoverPreview}
      className="pointer-events-none fixed overflow-hidden rounded-lg border shadow-xl"
      style={{
        left: rect.x,
        top: rect.y + rect.height + GAP_BELOW,
        width: PREVIEW_WIDTH,
        zIndex: Z_INDEX.referenceHoverPreview,
        background: isLight ? '#ffffff' : '#1f1f1f',
        color: isLight ? '#1a1a1a' : '#eee',
        borderColor: target.color,
      }}
    >
      {body}
    </div>,
    document.body,
  );
}
