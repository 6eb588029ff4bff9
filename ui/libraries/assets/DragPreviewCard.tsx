// The card that follows the pointer while a library asset is dragged; it never takes the pointer.
import { createPortal } from 'react-dom';
import { Z_INDEX } from '../../foundation/zIndex';
import { AssetTypeIcon } from './assetViewParts';

export const DRAG_PREVIEW_TEST_ID = 'library-drag-preview';
const POINTER_OFFSET = 18;

export interface LibraryDragPreview {
  assetId: string;
  type: string;
  name: string;
  x: number;
  y: number;
}

export function DragPreviewCard({ preview, isLight }: { preview: LibraryDragPreview | null; isLight: boolean }) {
  if (!preview) return null;
  const iconType = ['text', 'video', 'audio'].includes(preview.type) ? preview.type : 'image';
  return createPortal(
    <div
      data-testid={DRAG_PREVIEW_TEST_ID}
      className={`pointer-events-none fixed flex items-center gap-2 rounded-2xl px-3 py-2 text-sm shadow-2xl ${
        isLight ? 'bg-white text-neutral-900' : 'bg-neutral-800 text-neutral-100'
      }`}
      style={{
        left: preview.x + POINTER_OFFSET,
        top: preview.y + POINTER_OFFSET,
        minWidth: 140,
        maxWidth: 220,
        zIndex: Z_INDEX.dragPreviewCard,
      }}
    >
      <AssetTypeIcon type={iconType} size={16} />
      <span className="min-w-0 truncate">{preview.name}</span>
    </div>,
    document.body,
  );
}
