// The model page of the settings dialog: per category which models the project's nodes offer, their
// order, connection checks, official routes and, in the desktop shell, each model's own relay. It
// edits through the callbacks it is given; it stores nothing itself but the session copies of keys
// and, when asked, the keychain.
import { Image, MessageSquare, Music, Video, type LucideIcon } from 'lucide-react';
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type Dispatch, type SetStateAction } from 'react';
import { clock, DELAYS } from '../../foundation/clock';
import { useLanguage } from '../../foundation/language';
import { TEST_IDS } from '../../foundation/testIds';
import { MODEL_CATEGORIES, type ModelCategory, type ModelDefinition } from '../catalog';
import { loadModelApiKeyFromKeychain, saveModelApiKeyToKeychain } from '../modelApiKeys';
import { moveModelInOrder } from '../modelOrder';
import { setCategoryVisibility, toggleModelVisibility, type ModelPreferences } from '../modelPreferences';
import { applyConnectionResults, checkModelConnection, CONNECTION_TEXTS, withoutKey } from './connectionCheck';
import { canMove, sameVisibilityIds, shownModels } from './modelRows';
import { ModelSettingsRow } from './ModelSettingsRow';
import type { RelayEdit } from './OwnRelayBlock';
import { SETTINGS_TEXTS as T } from './texts';
import { useSessionKeyWrites } from './useSessionKeyWrites';

export interface ModelSettingsPanelProps {
  models: readonly ModelDefinition[];
  setModels: Dispatch<SetStateAction<ModelDefinition[]>>;
  projectModelPreferences: ModelPreferences;
  setProjectModelPreferences: Dispatch<SetStateAction<ModelPreferences>>;
  isLight: boolean;
  showToast: (message: string) => void;
}

const CATEGORY_BUTTONS: Record<ModelCategory, { key: string; icon: LucideIcon }> = {
  llm: { key: 'llmCategory', icon: MessageSquare },
  image: { key: 'imageCategory', icon: Image },
  video: { key: 'videoCategory', icon: Video },
  music: { key: 'musicCategory', icon: Music },
};

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function ModelSettingsPanel({
  models,
  setModels,
  projectModelPreferences,
  setProjectModelPreferences,
  isLight,
  showToast,
}: ModelSettingsPanelProps) {
  const { t } = useLanguage();
  const [category, setCategory] = useState<ModelCategory>('llm');
  const [expandedId, setExpandedId] = useState<string | null>(null);
  const [pulsing, setPulsing] = useState(false);
  const [keychainModelId, setKeychainModelId] = useState<string | null>(null);
  const keyWrites = useSessionKeyWrites();

  // Checks and keychain answers arrive later and must see the list as it is then.
  const latest = useRef({ models, category });
  useLayoutEffect(() => {
    latest.current = { models, category };
  });

  const pulseTimer = useRef<unknown>(null);
  useEffect(() => () => clock().clearTimeout(pulseTimer.current), []);

  const rows = shownModels(models, category, projectModelPreferences);
  const allVisible = rows.every((row) => row.visible);

  const toggleAll = () => {
    if (rows.length === 0) return;
    // computed outside an updater: the notice must be shown once
    setProjectModelPreferences(
      setCategoryVisibility(
        projectModelPreferences,
        category,
        rows.map((row) => row.model),
        !allVisible,
        showToast,
      ),
    );
    setPulsing(true);
    clock().clearTimeout(pulseTimer.current);
    pulseTimer.current = clock().setTimeout(() => setPulsing(false), DELAYS.modelVisibilityPulse);
  };

  const toggleVisibility = (model: ModelDefinition) =>
    setProjectModelPreferences(toggleModelVisibility(projectModelPreferences, models, model, showToast));

  const move = (id: string, visible: boolean, step: -1 | 1) => {
    const restrictTo = sameVisibilityIds(rows, visible);
    setModels((list) => {
      const next = moveModelInOrder(list, id, step, restrictTo);
      return next === list ? list : [...next];
    });
  };

  /** Every edit of the relay settings also forgets the last check. */
  const editRelay = useCallback(
    (id: string, edit: RelayEdit) =>
      setModels((list) =>
        list.map((model) => {
          if (model.id !== id) return model;
          const { connectionMessage: _forgotten, ...rest } = model;
          return { ...rest, ...edit, connectionStatus: 'idle' };
        }),
      ),
    [setModels],
  );

  const testModelConnections = useCallback(
    async (modelId?: string) => {
      const { models: current, category: selected } = latest.current;
      const targets = current.filter((model) => (modelId ? model.id === modelId : model.category === selected));
      if (targets.length === 0) return;
      const ids = new Set(targets.map((model) => model.id));
      setModels((list) =>
        list.map((model) =>
          ids.has(model.id)
            ? { ...model, connectionStatus: 'testing', connectionMessage: CONNECTION_TEXTS.testing }
            : model,
        ),
      );
      const results = await Promise.all(
        targets.map(async (model) => [model.id, await checkModelConnection(model)] as const),
      );
      setModels((list) => applyConnectionResults(list, new Map(results)));
    },
    [setModels],
  );

  const currentKeyOf = (id: string) => latest.current.models.find((model) => model.id === id)?.apiKey ?? '';

  const saveToKeychain = async (model: ModelDefinition) => {
    setKeychainModelId(model.id);
    try {
      keyWrites.cancel(model.id);
      await saveModelApiKeyToKeychain(model.id, model.apiKey);
      showToast(T.keychainSaved);
    } catch (error) {
      showToast(T.keychainSaveFailed + withoutKey(messageOf(error), model.apiKey));
    } finally {
      setKeychainModelId(null);
    }
  };

  const loadFromKeychain = async (model: ModelDefinition) => {
    setKeychainModelId(model.id);
    try {
      const value = await loadModelApiKeyFromKeychain(model.id);
      if (!value) {
        // The reader clears the session copy on an empty answer; the typed key stays in use.
        const typed = currentKeyOf(model.id);
        if (typed.trim()) keyWrites.writeNow(model.id, typed);
        showToast(T.keychainEmpty);
        return;
      }
      keyWrites.cancel(model.id);
      editRelay(model.id, { apiKey: value });
      showToast(T.keychainLoaded);
    } catch (error) {
      showToast(T.keychainLoadFailed + withoutKey(messageOf(error), currentKeyOf(model.id)));
    } finally {
      setKeychainModelId(null);
    }
  };

  const muted = isLight ? 'text-zinc-500' : 'text-zinc-400';
  const chip = (active: boolean) =>
    `flex items-center gap-1.5 rounded-md px-2.5 py-1.5 text-xs ${
      active ? (isLight ? 'bg-black/10' : 'bg-white/15') : muted
    }`;
  const outline = `rounded-md border px-2.5 py-1.5 text-xs ${isLight ? 'border-black/10' : 'border-white/15'}`;

  return (
    <div
      data-testid={TEST_IDS.modelSettingsPanel}
      className={`flex flex-col gap-3 ${isLight ? 'text-zinc-900' : 'text-zinc-100'}`}
    >
      <div className="flex flex-wrap items-center gap-1.5">
        {MODEL_CATEGORIES.map((entry) => {
          const { key, icon: Icon } = CATEGORY_BUTTONS[entry];
          return (
            <button
              key={entry}
              type="button"
              data-testid={TEST_IDS.modelSettingsCategory}
              data-category={entry}
              aria-pressed={entry === category}
              onClick={() => setCategory(entry)}
              className={chip(entry === category)}
            >
              <Icon size={14} />
              {t(key)}
            </button>
          );
        })}
        <span className="flex-1" />
        <button
          type="button"
          data-testid={TEST_IDS.modelSettingsToggleAll}
          data-pulsing={pulsing ? 'true' : undefined}
          title={allVisible ? T.hideAll : T.showAll}
          onClick={toggleAll}
          className={`${outline} transition-transform ${pulsing ? 'scale-95' : ''}`}
        >
          {allVisible ? T.hideAll : T.showAll}
        </button>
        <button
          type="button"
          data-testid={TEST_IDS.modelSettingsTestCategory}
          onClick={() => void testModelConnections()}
          className={outline}
        >
          {T.testCategory}
        </button>
      </div>
      <div className="flex flex-col gap-1.5">
        {rows.map(({ model, visible }, index) => (
          <ModelSettingsRow
            key={model.id}
            model={model}
            visible={visible}
            canMoveUp={canMove(rows, index, -1)}
            canMoveDown={canMove(rows, index, 1)}
            expanded={expandedId === model.id}
            isLight={isLight}
            onToggleVisibility={() => toggleVisibility(model)}
            onMove={(step) => move(model.id, visible, step)}
            onToggleExpanded={() => setExpandedId((id) => (id === model.id ? null : model.id))}
            onTest={() => void testModelConnections(model.id)}
            relay={{
              keychainBusy: keychainModelId === model.id,
              onEdit: (edit) => editRelay(model.id, edit),
              onKeyTyped: (value) => {
                editRelay(model.id, { apiKey: value });
                keyWrites.schedule(model.id, value);
              },
              onKeyFieldLeft: () => keyWrites.writeNow(model.id, currentKeyOf(model.id)),
              onSaveToKeychain: () => void saveToKeychain(model),
              onLoadFromKeychain: () => void loadFromKeychain(model),
            }}
          />
        ))}
      </div>
    </div>
  );
}
