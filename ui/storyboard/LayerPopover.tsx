// A board's layer popover: its slots as tiles (choose, upload, reorder) and the actions on the
// displayed slot. Drawn in the body, centred 8 px above its board card.
import { useEffect, useRef, type DragEvent } from 'react';
import { Layers, Plus } from 'lucide-react';
import { createPortal } from 'react-dom';
import { TEST_IDS } from '../foundation/testIds';
import { Z_INDEX } from '../foundation/zIndex';
import { BoardPicture, type ResolvePictureUrl } from './BoardPicture';
import { displayedSlot, FIXED_SLOT_COUNT, pictureSlotCount } from './slots';
import { normalizeImageSlots } from './storyboardDocument';
import type { StoryboardBoard } from '../canvas/records/storyboard';

const SLOT_DRAG_TYPE = 'application/x-zelk-board-slot';
const GAP_ABOVE_CARD = 8;

/** The card's layers button; it keeps its presses from starting a card drag or a board switch. */
export function LayerButton(props: { board: StoryboardBoard; isOpen: boolean; onToggle(anchor: Element): void }) {
  return (
    <button
      type="button"
      data-testid={TEST_IDS.storyboardLayerButton}
      data-layer-button=""
      title={`图层入口 · 当前 ${pictureSlotCount(props.board)} 层`}
      className={`flex h-6 min-w-6 items-center justify-center rounded px-1 text-[11px] text-white ${props.isOpen ? 'bg-blue-500' : 'bg-black/60'}`}
      onPointerDown={(event) => event.stopPropagation()}
      onClick={(event) => {
        event.stopPropagation();
        const card = event.currentTarget.closest('[data-board-card]');
        if (card) props.onToggle(card);
      }}
    >
      <Layers size={12} aria-hidden className="block" />
    </button>
  );
}

export interface LayerPopoverProps {
  board: StoryboardBoard;
  /** The board card the popover belongs to. */
  anchor: Element;
  resolve: ResolvePictureUrl;
  onClose(): void;
  onActivate(slotId: string): void;
  onUpload(position: number): void;
  onMove(from: number, to: number): void;
  onToggleVisible(slotId: string): void;
  onRename(slotId: string): void;
  onTakeIntoReferences(slotId: string): void;
  onClearOrDelete(slotId: string): void;
}

export function LayerPopover(props: LayerPopoverProps) {
  const { board, anchor, onClose } = props;
  const slots = normalizeImageSlots(board.imageSlots);
  const displayed = displayedSlot(board);
  const displayedPosition = slots.findIndex((slot) => slot.id === displayed.id);
  const dragged = useRef<number | null>(null);
  const box = anchor.getBoundingClientRect();

  // scrolling the strip and starting to drag a board close it
  useEffect(() => {
    const onScroll = (event: Event) => {
      if (event.target instanceof Node && event.target.contains(anchor)) onClose();
    };
    const onPointerDown = (event: PointerEvent) => {
      const target = event.target instanceof Element ? event.target : null;
      if (target?.closest('[data-board-card]') && !target.closest('[data-layer-button]')) onClose();
    };
    document.addEventListener('scroll', onScroll, true);
    document.addEventListener('pointerdown', onPointerDown, true);
    return () => {
      document.removeEventListener('scroll', onScroll, true);
      document.removeEventListener('pointerdown', onPointerDown, true);
    };
  }, [anchor, onClose]);

  const upload = (position: number) => {
    onClose();
    props.onUpload(position);
  };
  const dropOn = (event: DragEvent, position: number) => {
    if (dragged.current === null) return;
    event.preventDefault();
    props.onMove(dragged.current, position);
    dragged.current = null;
  };

  return createPortal(
    <div
      data-testid={TEST_IDS.storyboardLayerPopover}
      data-board-id={board.id}
      className="fixed w-max max-w-[90vw] space-y-2 rounded-xl bg-white p-3 text-xs text-neutral-800 shadow-2xl"
      style={{
        zIndex: Z_INDEX.storyboardLayerPopover,
        left: box.left + box.width / 2,
        top: box.top - GAP_ABOVE_CARD,
        transform: 'translate(-50%, -100%)',
      }}
      onPointerDown={(event) => event.stopPropagation()}
    >
      <div className="flex items-center justify-between gap-4">
        <span className="font-medium">{board.name} 图层</span>
        <span className="text-neutral-500">{pictureSlotCount(board)} 层</span>
      </div>
      <div className="flex flex-wrap gap-2">
        {slots.map((slot, position) => {
          const isDisplayed = position === displayedPosition;
          return (
            <div
              key={slot.id}
              role="button"
              tabIndex={0}
              data-testid={TEST_IDS.storyboardSlotTile}
              data-slot-id={slot.id}
              draggable
              title={isDisplayed ? `第 ${position + 1} 层：当前显示` : `第 ${position + 1} 层：点击切换为最上层显示`}
              className={`relative h-16 w-16 cursor-pointer overflow-hidden rounded-lg bg-neutral-100 ${isDisplayed ? 'ring-2 ring-blue-500' : 'ring-1 ring-black/10'}`}
              onClick={() => (slot.dataUrl ? props.onActivate(slot.id) : upload(position))}
              onDoubleClick={() => upload(position)}
              onKeyDown={(event) => {
                if (event.key === 'Enter') upload(position);
              }}
              onDragStart={(event) => {
                dragged.current = position;
                event.dataTransfer.setData(SLOT_DRAG_TYPE, String(position));
                event.dataTransfer.effectAllowed = 'move';
              }}
              onDragEnd={() => {
                dragged.current = null;
              }}
              onDragOver={(event) => {
                if (dragged.current !== null) event.preventDefault();
              }}
              onDrop={(event) => dropOn(event, position)}
            >
              {slot.dataUrl ? (
                <BoardPicture
                  reference={slot.dataUrl}
                  resolve={props.resolve}
                  className="pointer-events-none absolute inset-0 h-full w-full object-contain"
                />
              ) : (
                <span className="absolute inset-0 flex items-center justify-center text-neutral-400">
                  <Plus size={18} aria-hidden />
                </span>
              )}
              <span
                className={`absolute top-0.5 left-0.5 rounded px-1 text-[11px] text-white ${isDisplayed ? 'bg-blue-500' : 'bg-black/50'}`}
              >
                {isDisplayed ? '显示' : '备用'}
              </span>
              <span className="absolute right-0.5 bottom-0.5 rounded bg-black/50 px-1 text-[11px] text-white">
                {position + 1}
              </span>
            </div>
          );
        })}
      </div>
      <div className="flex gap-1">
        <PopoverButton onClick={() => props.onToggleVisible(displayed.id)}>
          {displayed.visible ? '隐藏' : '显示'}
        </PopoverButton>
        <PopoverButton onClick={() => props.onRename(displayed.id)}>命名</PopoverButton>
        <PopoverButton onClick={() => props.onTakeIntoReferences(displayed.id)}>入库</PopoverButton>
        <PopoverButton onClick={() => props.onClearOrDelete(displayed.id)}>
          {displayedPosition < FIXED_SLOT_COUNT ? '清空' : '删除'}
        </PopoverButton>
      </div>
    </div>,
    document.body,
  );
}

function PopoverButton(props: { onClick(): void; children: string }) {
  return (
    <button type="button" onClick={props.onClick} className="rounded bg-black/5 px-2 py-1 hover:bg-black/10">
      {props.children}
    </button>
  );
}
