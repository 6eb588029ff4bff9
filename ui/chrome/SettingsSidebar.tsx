// The settings sidebar: the interface language and the model settings, over a transparent layer
// that closes it.
import type { Dispatch, SetStateAction } from 'react';
import type { ModelDefinition } from '../ai/catalog';
import type { ModelPreferences } from '../ai/modelPreferences';
import { ModelSettingsPanel } from '../ai/settings/ModelSettingsPanel';
import { LanguageSelect } from '../foundation/LanguageSelect';
import type { Translate } from '../foundation/translate';
import { useDismissOnEscape } from '../foundation/useDismissOnEscape';
import { Z_INDEX } from '../foundation/zIndex';
import { uiFontSizes } from './chromeLayout';

export const SETTINGS_SIDEBAR_TEST_ID = 'settings-sidebar';
export const SETTINGS_SIDEBAR_BACKDROP_TEST_ID = 'settings-sidebar-backdrop';

export interface SettingsSidebarProps {
  isLight: boolean;
  width: number;
  t: Translate;
  models: readonly ModelDefinition[];
  setModels: Dispatch<SetStateAction<ModelDefinition[]>>;
  projectModelPreferences: ModelPreferences;
  setProjectModelPreferences: Dispatch<SetStateAction<ModelPreferences>>;
  showToast(message: string): void;
  isLanguageOpen: boolean;
  onLanguageOpenChange(open: boolean): void;
  onClose(): void;
}

export function SettingsSidebar(props: SettingsSidebarProps) {
  const { isLight, t } = props;
  useDismissOnEscape(props.onClose);
  return (
    <>
      <div
        data-testid={SETTINGS_SIDEBAR_BACKDROP_TEST_ID}
        aria-hidden
        className="fixed inset-0"
        style={{ zIndex: Z_INDEX.settingsSidebarBackdrop }}
        onMouseDown={(event) => event.stopPropagation()}
        onClick={props.onClose}
      />
      <aside
        data-testid={SETTINGS_SIDEBAR_TEST_ID}
        aria-label={t('settings')}
        className="zelk-slide-in-left fixed top-0 bottom-0 left-0 flex flex-col"
        style={{
          width: props.width,
          background: isLight ? '#ffffff' : '#141414',
          color: isLight ? '#1a1a1a' : '#eee',
          boxShadow: '8px 0 32px rgba(0,0,0,0.25)',
          zIndex: Z_INDEX.settingsSidebar,
        }}
        onMouseDown={(event) => event.stopPropagation()}
      >
        <div className="flex items-center justify-between gap-2 px-5 pt-5 pb-3">
          <span className="font-semibold" style={{ fontSize: uiFontSizes.settings.headerText }}>
            {t('settings')}
          </span>
          <LanguageSelect isOpen={props.isLanguageOpen} onOpenChange={props.onLanguageOpenChange} />
        </div>
        <div className="settings-scroll-area flex-1 overflow-y-auto px-4 pb-6">
          <ModelSettingsPanel
            models={props.models}
            setModels={props.setModels}
            projectModelPreferences={props.projectModelPreferences}
            setProjectModelPreferences={props.setProjectModelPreferences}
            isLight={isLight}
            showToast={props.showToast}
          />
        </div>
      </aside>
    </>
  );
}
