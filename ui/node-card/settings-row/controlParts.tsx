// Small pieces the bar's controls share: a row button with its popover, the ratio glyph, a choice
// chip and a section heading.
import { useRef, type CSSProperties, type ReactNode } from 'react';
import { BarPopover, DROPDOWN_TRIGGER } from '../prompt-bar/BarPopover';
import type { PopoverSize } from '../prompt-bar/placePopover';
import type { AudioDropdownKind, DropdownName } from '../prompt-bar/useEditorDropdowns';
import type { BarControls } from './barControls';
import { ratioGlyph } from './settingsRules';

export function RatioGlyph({ ratio, maxWidth, maxHeight }: { ratio: string; maxWidth: number; maxHeight: number }) {
  const { width, height } = ratioGlyph(ratio, maxWidth, maxHeight);
  return (
    <span className="inline-flex shrink-0 items-center justify-center" style={{ width: maxWidth, height: maxHeight }}>
      <span className="rounded-[2px] border-[1.5px] border-current" style={{ width, height }} />
    </span>
  );
}

export interface ChoiceProps {
  selected: boolean;
  isLight: boolean;
  onPick: () => void;
  children: ReactNode;
  testId?: string;
  title?: string;
  label?: string;
  extra?: Record<string, string>;
}

export function Choice({ selected, isLight, onPick, children, testId, title, label, extra }: ChoiceProps) {
  const idle = isLight ? 'border-black/10 hover:bg-black/5' : 'border-white/10 hover:bg-white/5';
  const chosen = isLight ? 'border-neutral-900 bg-neutral-900 text-white' : 'border-white bg-white text-neutral-900';
  return (
    <button
      type="button"
      aria-pressed={selected}
      aria-label={label}
      title={title}
      data-testid={testId}
      {...extra}
      className={`flex shrink-0 items-center justify-center gap-1 rounded-lg border px-2 py-1 text-[11px] ${selected ? chosen : idle}`}
      onClick={(event) => {
        event.stopPropagation();
        onPick();
      }}
    >
      {children}
    </button>
  );
}

export function SectionHeading({ children }: { children: ReactNode }) {
  return <div className="mt-1 mb-1 text-[10px] font-medium opacity-60">{children}</div>;
}

/** A control's button on the row: compact, its text cut where the row is short. */
export function rowButtonStyle(controls: {
  sizes: { buttonFontSize: number };
  sizeConfig: { promptBtnPadding: number };
}) {
  return {
    fontSize: controls.sizes.buttonFontSize,
    padding: `0 ${controls.sizeConfig.promptBtnPadding}px`,
    height: 28,
  };
}

export const ROW_BUTTON_CLASS =
  'flex min-w-0 shrink items-center gap-1 overflow-hidden rounded-full border whitespace-nowrap';

export const rowButtonTone = (isLight: boolean) =>
  isLight ? 'border-black/10 hover:bg-black/5' : 'border-white/10 hover:bg-white/5';

export interface RowDropdownProps {
  controls: BarControls;
  name: DropdownName;
  audioKind?: AudioDropdownKind;
  /** Measured when the popover opens. */
  size: () => PopoverSize;
  testId?: string;
  label?: string;
  title?: string;
  style?: CSSProperties;
  /** What the button shows. */
  face: ReactNode;
  popoverTestId?: string;
  popoverLabel: string;
  /** The popover's content. */
  children: ReactNode;
}

/** A button of the row that opens its popover through the card's one-at-a-time dropdowns. */
export function RowDropdown(props: RowDropdownProps) {
  const { controls, name, audioKind, size, face, children } = props;
  const button = useRef<HTMLButtonElement>(null);
  const open = controls.dropdowns.open;
  const placement = open?.name === name && open.audioKind === audioKind ? open.placement : null;
  return (
    <>
      <button
        ref={button}
        type="button"
        {...DROPDOWN_TRIGGER}
        aria-label={props.label}
        aria-expanded={!!placement}
        title={props.title}
        data-testid={props.testId}
        className={`${ROW_BUTTON_CLASS} ${rowButtonTone(controls.isLight)}`}
        style={{ ...rowButtonStyle(controls), ...props.style }}
        onClick={(event) => {
          event.stopPropagation();
          if (button.current) controls.dropdowns.toggleDropdown(name, button.current, size(), audioKind);
        }}
      >
        {face}
      </button>
      {placement && (
        <BarPopover
          placement={placement}
          isLight={controls.isLight}
          testId={props.popoverTestId}
          label={props.popoverLabel}
        >
          {children}
        </BarPopover>
      )}
    </>
  );
}
