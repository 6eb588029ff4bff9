// The interface-settings panel: the 21 appearance sliders in their sections, and the reset.
import { Fragment, type MouseEvent } from 'react';
import type { Translate } from '../foundation/translate';
import { FloatingPanel, PanelDivider, SectionHeading, SliderRow } from './FloatingPanel';
import { INTERFACE_SLIDER_SECTIONS, sliderDisplayValue, sliderPatch, sliderValue } from './interfaceSliders';
import type { UiPreferences } from './uiPreferences';

export const INTERFACE_SETTINGS_TEST_ID = 'interface-settings-panel';

export interface InterfaceSettingsPanelProps {
  isLight: boolean;
  t: Translate;
  center: { x: number; y: number };
  uiPreferences: UiPreferences;
  /** The chrome's zoom base: sizes drawn through the chrome's zoom are shown as drawn. */
  zoomBase: number;
  onChange(patch: Partial<UiPreferences>): void;
  onReset(): void;
  onClose(): void;
  onDragStart(event: MouseEvent<HTMLElement>): void;
}

export function InterfaceSettingsPanel(props: InterfaceSettingsPanelProps) {
  const { isLight, t, uiPreferences } = props;
  return (
    <FloatingPanel
      testId={INTERFACE_SETTINGS_TEST_ID}
      isLight={isLight}
      x={props.center.x}
      y={props.center.y}
      title={t('interfaceSettings')}
      resetLabel={t('resetDefault')}
      onClose={props.onClose}
      onReset={props.onReset}
      onDragStart={props.onDragStart}
    >
      {INTERFACE_SLIDER_SECTIONS.map((section, index) => (
        <Fragment key={section.heading}>
          {index > 0 && <PanelDivider isLight={isLight} />}
          <SectionHeading isLight={isLight}>{t(section.heading)}</SectionHeading>
          {section.sliders.map((entry) => {
            const value = sliderValue(entry, uiPreferences);
            return (
              <SliderRow
                key={entry.preference}
                isLight={isLight}
                label={typeof entry.label === 'string' ? t(entry.label) : entry.label.literal}
                displayValue={sliderDisplayValue(entry, value, props.zoomBase)}
                min={entry.min}
                max={entry.max}
                step={entry.step}
                value={value}
                onChange={(next) => props.onChange(sliderPatch(entry, next))}
              />
            );
          })}
        </Fragment>
      ))}
    </FloatingPanel>
  );
}
