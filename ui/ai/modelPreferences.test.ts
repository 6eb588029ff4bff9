import { describe, expect, it, vi } from 'vitest';
import { defaultModelCatalog, type ModelDefinition } from './catalog';
import {
  createDefaultModelPreferences,
  isModelVisible,
  MODEL_PREFERENCES_REVISION,
  mergeStoredModelPreferences,
  setCategoryVisibility,
  toggleModelVisibility,
  type ModelPreferences,
} from './modelPreferences';

const model = (id: string) => defaultModelCatalog.find((m) => m.id === id)!;
const categoryModels = (category: ModelDefinition['category']) =>
  defaultModelCatalog.filter((m) => m.category === category);
const hiddenIn = (prefs: ModelPreferences) =>
  defaultModelCatalog.filter((m) => !isModelVisible(m, prefs.visibleModelIds[m.category])).map((m) => m.id);

describe('default model preferences', () => {
  it('hide exactly nano-banana, the HappyHorse and the speech models', () => {
    const prefs = createDefaultModelPreferences();
    expect(prefs).toMatchObject({ customized: false, revision: 'project-model-selection-v6' });
    expect(hiddenIn(prefs)).toEqual([
      'nano-banana',
      'happyhorse-1.0',
      'happyhorse-1.1',
      'minimax-speech-2.6-hd',
      'minimax-speech-2.6-turbo',
    ]);
    expect(prefs.visibleModelIds.llm).toHaveLength(26);
  });

  it('filter video and music defaults by the list but not image defaults', () => {
    const prefs = createDefaultModelPreferences([model('kimi-k3'), model('hailuo-h3')]);
    expect(prefs.visibleModelIds).toEqual({
      llm: ['kimi-k3'],
      image: createDefaultModelPreferences().visibleModelIds.image,
      video: ['hailuo-h3'],
      music: [],
    });
  });
});

describe('mergeStoredModelPreferences', () => {
  const defaults = createDefaultModelPreferences();
  const videoOnly = { video: ['hailuo-h3'] };
  it.each([
    [
      'current and customised',
      { customized: true, revision: MODEL_PREFERENCES_REVISION, visibleModelIds: videoOnly },
      true,
    ],
    ['older revision', { customized: true, revision: 'project-model-selection-v5', visibleModelIds: videoOnly }, false],
    ['not customised', { customized: false, revision: MODEL_PREFERENCES_REVISION, visibleModelIds: videoOnly }, false],
    ['not an object', 'garbage', false],
    ['null', null, false],
  ])('%s', (_label, stored, counts) => {
    const merged = mergeStoredModelPreferences(stored, defaultModelCatalog);
    expect(merged.customized).toBe(counts);
    expect(merged.revision).toBe(MODEL_PREFERENCES_REVISION);
    expect(merged.visibleModelIds).toEqual(
      counts ? { ...defaults.visibleModelIds, ...videoOnly } : defaults.visibleModelIds,
    );
  });

  it('keeps unknown ids of a listed category and ignores a category that is not a list', () => {
    const merged = mergeStoredModelPreferences(
      {
        customized: true,
        revision: MODEL_PREFERENCES_REVISION,
        visibleModelIds: { image: ['mj-v7', 'no-such-model', 7], music: 'suno-5.5' },
      },
      defaultModelCatalog,
    );
    expect(merged.visibleModelIds.image).toEqual(['mj-v7', 'no-such-model']);
    expect(merged.visibleModelIds.music).toEqual(defaults.visibleModelIds.music);
  });
});

describe('toggleModelVisibility', () => {
  const notify = () => vi.fn<(message: string) => void>();

  it('refuses to hide the last visible model of a category', () => {
    const prefs: ModelPreferences = {
      ...createDefaultModelPreferences(),
      visibleModelIds: { ...createDefaultModelPreferences().visibleModelIds, image: ['mj-v7'] },
    };
    const toast = notify();
    expect(toggleModelVisibility(prefs, defaultModelCatalog, model('mj-v7'), toast)).toBe(prefs);
    expect(toast).toHaveBeenCalledWith('每种节点至少需要保留一个可用模型');
  });

  it('removes every alias of the same video product when hiding', () => {
    const prefs = createDefaultModelPreferences();
    prefs.visibleModelIds.video = ['doubao-seedance-2-0', 'seedance-2.0', 'hailuo-h3'];
    const next = toggleModelVisibility(prefs, defaultModelCatalog, model('seedance-2.0'), notify());
    expect(next.visibleModelIds.video).toEqual(['hailuo-h3']);
    expect(next.customized).toBe(true);
    expect(next.visibleModelIds.image).toBe(prefs.visibleModelIds.image);
  });

  it('counts a video model visible through an alias, and appends a hidden model', () => {
    expect(isModelVisible(model('seedance-2.0'), ['doubao-seedance-2-0-260128'])).toBe(true);
    expect(isModelVisible(model('nano-banana'), ['gemini-2.5-flash-image'])).toBe(false);
    const next = toggleModelVisibility(
      createDefaultModelPreferences(),
      defaultModelCatalog,
      model('nano-banana'),
      notify(),
    );
    expect(next.visibleModelIds.image.at(-1)).toBe('nano-banana');
  });
});

describe('setCategoryVisibility', () => {
  const shown = categoryModels('music');

  it('shows all in display order, or keeps only the first with a toast', () => {
    const toast = vi.fn();
    const prefs = createDefaultModelPreferences();
    expect(setCategoryVisibility(prefs, 'music', shown, true, toast).visibleModelIds.music).toEqual(
      shown.map((m) => m.id),
    );
    expect(toast).not.toHaveBeenCalled();
    const hidden = setCategoryVisibility(prefs, 'music', shown, false, toast);
    expect(hidden).toMatchObject({ customized: true, revision: MODEL_PREFERENCES_REVISION });
    expect(hidden.visibleModelIds.music).toEqual([shown[0].id]);
    expect(toast).toHaveBeenCalledWith('已关闭当前分类模型显示，并保留第一个模型作为节点默认模型');
  });

  it('changes nothing for an empty category', () => {
    const prefs = createDefaultModelPreferences();
    expect(setCategoryVisibility(prefs, 'music', [], false, vi.fn())).toBe(prefs);
  });
});
