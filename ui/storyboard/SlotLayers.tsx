// What lies over a board's drawing on the surface: its shown slot (fitted, or a marker box), the
// names of the first prompt references and the previewed reference. Pictures are shown as images
// only: a remote slot picture is never drawn into a canvas.
import { TEST_IDS } from '../foundation/testIds';
import { BoardPicture, type ResolvePictureUrl } from './BoardPicture';
import { markerBox, shownSlot } from './slots';
import type { StoryboardBoard, StoryboardReferenceLayer } from '../canvas/records/storyboard';

const MARKER_FRAME = '#9f7a2e';
const PREVIEW_OPACITY = 0.92;
const CHIP_COUNT = 4;

export function SlotLayers(props: {
  board: StoryboardBoard;
  promptReferences: readonly StoryboardReferenceLayer[];
  preview: StoryboardReferenceLayer | null;
  resolve: ResolvePictureUrl;
}) {
  const slot = shownSlot(props.board);
  const box = slot ? markerBox(slot) : null;
  const chips = props.promptReferences.filter((layer) => layer.visible).slice(0, CHIP_COUNT);
  return (
    <>
      {slot && !box && (
        <BoardPicture
          key={slot.id}
          reference={slot.dataUrl}
          resolve={props.resolve}
          testId={TEST_IDS.storyboardShownSlot}
          slotId={slot.id}
          className="pointer-events-none absolute inset-0 h-full w-full object-contain"
          style={{ opacity: slot.opacity }}
        />
      )}
      {slot && box && (
        <div
          data-testid={TEST_IDS.storyboardSlotMarker}
          data-slot-id={slot.id}
          className="pointer-events-none absolute overflow-hidden rounded-lg"
          style={{
            left: box.x,
            top: box.y,
            width: box.width,
            height: box.height,
            opacity: slot.opacity,
            border: `4px solid ${MARKER_FRAME}`,
          }}
        >
          <BoardPicture
            reference={slot.dataUrl}
            resolve={props.resolve}
            className="absolute inset-0 h-full w-full object-cover"
          />
          <span className="absolute top-1 left-1 rounded bg-black/60 px-1.5 text-xs text-white">参考标记</span>
        </div>
      )}
      {chips.length > 0 && (
        <div
          data-testid={TEST_IDS.storyboardPromptChips}
          className="pointer-events-none absolute bottom-4 left-4 flex gap-2"
        >
          {chips.map((layer) => (
            <span key={layer.id} className="rounded-full bg-black/60 px-3 py-1 text-lg text-white">
              {layer.name}
            </span>
          ))}
        </div>
      )}
      {props.preview && (
        <BoardPicture
          reference={props.preview.dataUrl}
          resolve={props.resolve}
          testId={TEST_IDS.storyboardReferencePreview}
          className="pointer-events-none absolute inset-0 h-full w-full object-contain"
          style={{ opacity: PREVIEW_OPACITY }}
        />
      )}
    </>
  );
}
