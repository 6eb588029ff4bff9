// When the canvas's keys and wheel stay out of the way: a blocking dialog or a full-screen editor is
// open, the user is typing, or the wheel is over a list that scrolls.
import { isBlockingDialogOpen } from '../../foundation/blockingDialog';
import { DATA_ATTRIBUTES } from '../../foundation/testIds';
import { isTypingTarget } from '../../media-views/typingTarget';

const openRootSelector = (attribute: string) => `[${attribute}="true"]`;

export function isFullscreenEditorOpen(root: ParentNode, storyboardOpen: boolean): boolean {
  return (
    storyboardOpen ||
    root.querySelector(openRootSelector(DATA_ATTRIBUTES.mediaWorkbenchRoot)) !== null ||
    root.querySelector(openRootSelector(DATA_ATTRIBUTES.reviewStageRoot)) !== null ||
    root.querySelector(openRootSelector(DATA_ATTRIBUTES.audioWorkbenchRoot)) !== null
  );
}

export function areShortcutsBlocked(root: ParentNode, target: EventTarget | null, storyboardOpen: boolean): boolean {
  // the target first: it is every key typed, and the editors' look-ups search the whole page
  return isTypingTarget(target) || isBlockingDialogOpen() || isFullscreenEditorOpen(root, storyboardOpen);
}

/** Lists that scroll under the wheel instead of panning the canvas. */
const SCROLLING_LIST_SELECTOR = '[data-dropdown], [data-ref-menu], .settings-scroll-area, .reference-strip-scroll';

export function isInsideScrollingList(target: EventTarget | null): boolean {
  return (
    typeof Element !== 'undefined' && target instanceof Element && target.closest(SCROLLING_LIST_SELECTOR) !== null
  );
}

/** Space turns a background drag into a pan; not while typing or in the media or audio workbench. */
export function isSpaceHoldKey(
  event: Pick<KeyboardEvent, 'key' | 'code' | 'repeat' | 'target'>,
  root: ParentNode,
): boolean {
  const isSpace = event.key === ' ' || event.code === 'Space';
  return (
    isSpace &&
    !event.repeat &&
    !isTypingTarget(event.target) &&
    !isBlockingDialogOpen() &&
    root.querySelector(openRootSelector(DATA_ATTRIBUTES.mediaWorkbenchRoot)) === null &&
    root.querySelector(openRootSelector(DATA_ATTRIBUTES.audioWorkbenchRoot)) === null
  );
}
