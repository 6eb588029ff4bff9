// Small pieces the bar's controls share: the ratio glyph, a choice chip and a section heading.
import type { ReactNode } from 'react';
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
