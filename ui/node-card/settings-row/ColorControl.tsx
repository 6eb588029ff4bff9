// A text node's card colour: kept in the card only, never written to the node.
import { TEST_IDS } from '../../foundation/testIds';
import { useRef } from 'react';
import { useLanguage } from '../../foundation/language';
import { BarPopover, DROPDOWN_TRIGGER } from '../prompt-bar/BarPopover';
import { POPOVER_SIZES } from '../prompt-bar/placePopover';
import type { BarControls } from './barControls';
import { SectionHeading } from './controlParts';

export const QUICK_COLORS = [
  '#ffffff',
  '#f5f5f4',
  '#fef3c7',
  '#dcfce7',
  '#dbeafe',
  '#ede9fe',
  '#fce7f3',
  '#1c1c1c',
  '#1e293b',
  '#7c2d12',
  '#14532d',
  '#1e3a5f',
] as const;

const LABEL = '选择文字颜色';

export interface ColorControlProps {
  controls: BarControls;
  cardColor: string;
  onCardColorChange: (color: string) => void;
}

export function ColorControl({ controls, cardColor, onCardColorChange }: ColorControlProps) {
  const { t } = useLanguage();
  const { dropdowns, isLight } = controls;
  const button = useRef<HTMLButtonElement>(null);
  const open = dropdowns.open?.name === 'color' ? dropdowns.open : null;
  return (
    <>
      <button
        ref={button}
        type="button"
        {...DROPDOWN_TRIGGER}
        aria-label={LABEL}
        title={LABEL}
        aria-expanded={!!open}
        className="flex h-8 w-8 shrink-0 items-center justify-center rounded-full"
        onClick={(event) => {
          event.stopPropagation();
          if (button.current) dropdowns.toggleDropdown('color', button.current, POPOVER_SIZES.colors);
        }}
      >
        <span
          className="h-5 w-5 rounded-full border"
          style={{ background: cardColor, borderColor: isLight ? 'rgba(0,0,0,0.2)' : 'rgba(255,255,255,0.3)' }}
        />
      </button>
      {open && (
        <BarPopover placement={open.placement} isLight={isLight} testId={TEST_IDS.canvasNodeColorPopover} label={LABEL}>
          <SectionHeading>{t('customColor')}</SectionHeading>
          <input
            type="color"
            aria-label={t('customColor')}
            value={cardColor}
            className="h-7 w-full cursor-pointer"
            onChange={(event) => onCardColorChange(event.target.value)}
          />
          <SectionHeading>{t('quickColor')}</SectionHeading>
          <div className="grid grid-cols-6 gap-1.5">
            {QUICK_COLORS.map((color) => (
              <button
                key={color}
                type="button"
                aria-label={color}
                title={color}
                className="h-5 w-5 rounded-full border"
                style={{ background: color, borderColor: isLight ? 'rgba(0,0,0,0.2)' : 'rgba(255,255,255,0.3)' }}
                onClick={(event) => {
                  event.stopPropagation();
                  onCardColorChange(color);
                  dropdowns.closeEditorDropdowns();
                }}
              />
            ))}
          </div>
        </BarPopover>
      )}
    </>
  );
}
