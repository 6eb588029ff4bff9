// One model of the settings list: its visibility, order buttons and, when expanded, its routes,
// own relay and connection check.
import { ArrowDown, ArrowUp, ChevronDown, ChevronUp, LoaderCircle } from 'lucide-react';
import type { MouseEvent, ReactNode } from 'react';
import { useLanguage } from '../../foundation/language';
import { TEST_IDS } from '../../foundation/testIds';
import { isDesktopShell } from '../../shell';
import type { ModelDefinition } from '../catalog';
import { CONNECTION_TEXTS } from './connectionCheck';
import { OfficialChannelPanel } from './OfficialChannelPanel';
import { OwnRelayBlock, type OwnRelayBlockProps } from './OwnRelayBlock';
import { SETTINGS_TEXTS as T, STATUS_DOT_COLOURS } from './texts';

export interface ModelSettingsRowProps {
  model: ModelDefinition;
  visible: boolean;
  canMoveUp: boolean;
  canMoveDown: boolean;
  expanded: boolean;
  isLight: boolean;
  onToggleVisibility: () => void;
  onMove: (step: -1 | 1) => void;
  onToggleExpanded: () => void;
  onTest: () => void;
  relay: Omit<OwnRelayBlockProps, 'model' | 'isLight'>;
}

const stop = (action: () => void) => (event: MouseEvent) => {
  event.stopPropagation();
  action();
};

function statusTitle(model: ModelDefinition): string {
  if (model.connectionMessage) return model.connectionMessage;
  return model.category === 'llm' ? CONNECTION_TEXTS.untestedText : CONNECTION_TEXTS.untestedMedia;
}

export function ModelSettingsRow({
  model,
  visible,
  canMoveUp,
  canMoveDown,
  expanded,
  isLight,
  onToggleVisibility,
  onMove,
  onToggleExpanded,
  onTest,
  relay,
}: ModelSettingsRowProps) {
  const { t } = useLanguage();
  const testing = model.connectionStatus === 'testing';
  const muted = isLight ? 'text-zinc-500' : 'text-zinc-400';
  const iconButton = 'rounded p-1 disabled:opacity-30';
  const label = (text: string, hint: ReactNode) => (
    <div className="flex flex-col gap-1 text-xs">
      {text}
      {hint}
    </div>
  );

  return (
    <div
      data-testid={TEST_IDS.modelSettingsRow}
      data-model-id={model.id}
      className={`rounded-lg border ${isLight ? 'border-black/10' : 'border-white/10'} ${visible ? '' : 'opacity-70'}`}
    >
      <div className="flex cursor-pointer items-center gap-2 px-2.5 py-2" onClick={onToggleExpanded}>
        <button
          type="button"
          data-testid={TEST_IDS.modelSettingsVisibility}
          aria-pressed={visible}
          title={visible ? T.hideFromNodes : T.showInNodes}
          aria-label={visible ? T.hideFromNodes : T.showInNodes}
          onClick={stop(onToggleVisibility)}
          className={`flex h-5 w-5 shrink-0 items-center justify-center rounded-full border ${
            visible ? 'border-sky-500' : isLight ? 'border-zinc-300' : 'border-zinc-600'
          }`}
        >
          <span
            data-testid={TEST_IDS.modelSettingsStatusDot}
            title={statusTitle(model)}
            className="h-2 w-2 rounded-full"
            style={{ background: STATUS_DOT_COLOURS[model.connectionStatus] ?? STATUS_DOT_COLOURS.idle }}
          />
        </button>
        <span className={`min-w-0 flex-1 text-sm ${expanded ? 'break-words' : 'truncate'}`}>{model.name}</span>
        <button
          type="button"
          data-testid={TEST_IDS.modelSettingsMoveUp}
          aria-label={T.moveUp + model.name}
          title={canMoveUp ? T.moveUp : T.alreadyFirst}
          disabled={!canMoveUp}
          onClick={stop(() => onMove(-1))}
          className={iconButton}
        >
          <ArrowUp size={14} />
        </button>
        <button
          type="button"
          data-testid={TEST_IDS.modelSettingsMoveDown}
          aria-label={T.moveDown + model.name}
          title={canMoveDown ? T.moveDown : T.alreadyLast}
          disabled={!canMoveDown}
          onClick={stop(() => onMove(1))}
          className={iconButton}
        >
          <ArrowDown size={14} />
        </button>
        <button
          type="button"
          data-testid={TEST_IDS.modelSettingsExpand}
          aria-expanded={expanded}
          aria-label={(expanded ? T.collapse : T.expand) + model.name}
          onClick={stop(onToggleExpanded)}
          className={iconButton}
        >
          {expanded ? <ChevronUp size={14} /> : <ChevronDown size={14} />}
        </button>
      </div>
      {expanded && (
        <div className="flex flex-col gap-3 px-2.5 pb-3">
          {label(
            T.officialIdLabel,
            <>
              <input
                readOnly
                data-testid={TEST_IDS.modelSettingsOfficialId}
                value={model.modelId || model.id}
                className={`w-full rounded-md border px-2 py-1.5 text-xs ${
                  isLight ? 'border-black/10 bg-black/5' : 'border-white/10 bg-white/5'
                }`}
              />
              <span className={`text-[11px] ${muted}`}>{T.officialIdHint}</span>
            </>,
          )}
          <OfficialChannelPanel model={model} isLight={isLight} />
          {isDesktopShell() && <OwnRelayBlock model={model} isLight={isLight} {...relay} />}
          <div className="flex items-center gap-2 text-xs">
            <span className={muted}>{model.provider}</span>
            <span
              data-testid={TEST_IDS.modelSettingsConnectionMessage}
              title={model.connectionMessage ?? ''}
              className={`min-w-0 flex-1 truncate ${muted}`}
            >
              {model.connectionMessage ?? ''}
            </span>
            <button
              type="button"
              data-testid={TEST_IDS.modelSettingsTestModel}
              disabled={testing}
              onClick={onTest}
              className={`flex items-center gap-1 rounded-md border px-2.5 py-1 disabled:opacity-60 ${
                isLight ? 'border-black/10' : 'border-white/15'
              }`}
            >
              {testing && <LoaderCircle size={12} className="animate-spin" />}
              {testing ? t('testing') : model.category === 'llm' ? T.testText : T.testAccess}
            </button>
          </div>
        </div>
      )}
    </div>
  );
}
