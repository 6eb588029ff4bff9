// Whether a press in the page closes the floating popups: only presses on the stage do, and none
// inside a popup, the prompt bar (while a preset anchor is set) or a rail button, whose own toggle
// decides. No React here.
import { DATA_ATTRIBUTES } from '../foundation/testIds';

export interface OutsidePressContext {
  /** The popups and the rail buttons (absent ones are skipped). */
  keepers: ReadonlyArray<Element | null | undefined>;
  hasPresetAnchor: boolean;
  hasBlockingModal: boolean;
}

const PROMPT_BAR_SELECTOR = '[data-prompt-bar]';

export function pressClosesFloatingPopups(target: EventTarget | null, context: OutsidePressContext): boolean {
  if (context.hasBlockingModal) return false;
  if (typeof Element === 'undefined' || !(target instanceof Element)) return false;
  if (context.keepers.some((keeper) => keeper?.contains(target))) return false;
  if (context.hasPresetAnchor && target.closest(PROMPT_BAR_SELECTOR)) return false;
  return target.closest(`[${DATA_ATTRIBUTES.canvasStage}]`) !== null;
}
