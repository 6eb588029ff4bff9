import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { defaultModelCatalog } from './catalog';
import {
  loadModelOrder,
  MODEL_ORDER_STORAGE_KEY,
  moveModelInOrder,
  saveModelOrder,
  sortModelsByStoredOrder,
} from './modelOrder';
import { setStores, type KeyValueStore } from './storage';

const ids = (list: readonly { id: string }[]) => list.map((m) => m.id);
const catalogIds = ids(defaultModelCatalog);
const musicIds = ['minimax-speech-2.6-hd', 'minimax-speech-2.6-turbo', 'doubao-seed-audio-1.0', 'suno-5.5'];

describe('stored model order', () => {
  beforeEach(() => localStorage.clear());
  afterEach(() => setStores(null));

  it.each([
    ['absent', null],
    ['corrupt JSON', '{not json'],
    ['an array', '["suno-5.5"]'],
    ['a string', '"x"'],
  ])('%s gives the catalogue order', (_label, stored) => {
    if (stored !== null) localStorage.setItem(MODEL_ORDER_STORAGE_KEY, stored);
    expect(loadModelOrder()).toEqual({});
    expect(ids(sortModelsByStoredOrder(defaultModelCatalog))).toEqual(catalogIds);
  });

  it('puts stored ids first, ignores unknown ids and keeps the category blocks', () => {
    localStorage.setItem(
      MODEL_ORDER_STORAGE_KEY,
      JSON.stringify({ music: ['suno-5.5', 'gone-model', 'minimax-speech-2.6-turbo'], image: 'bad' }),
    );
    const sorted = ids(sortModelsByStoredOrder(defaultModelCatalog));
    expect(sorted.slice(-4)).toEqual([
      'suno-5.5',
      'minimax-speech-2.6-turbo',
      'minimax-speech-2.6-hd',
      'doubao-seed-audio-1.0',
    ]);
    expect(sorted.slice(0, -4)).toEqual(catalogIds.slice(0, -4));
  });

  it('round-trips through saveModelOrder', () => {
    const reordered = [...defaultModelCatalog].reverse();
    saveModelOrder(reordered);
    expect(JSON.parse(localStorage.getItem(MODEL_ORDER_STORAGE_KEY)!).music).toEqual([...musicIds].reverse());
    expect(ids(sortModelsByStoredOrder(defaultModelCatalog))).toEqual(
      ['llm', 'image', 'video', 'music'].flatMap((c) =>
        ids(defaultModelCatalog.filter((m) => m.category === c)).reverse(),
      ),
    );
  });

  it.each([
    ['first up', 'minimax-speech-2.6-hd', -1],
    ['last down', 'suno-5.5', 1],
    ['unknown model', 'no-such-model', 1],
  ])('moving the %s changes and writes nothing', (_label, id, step) => {
    expect(moveModelInOrder(defaultModelCatalog, id, step)).toBe(defaultModelCatalog);
    expect(localStorage.getItem(MODEL_ORDER_STORAGE_KEY)).toBeNull();
  });

  it('swaps with the neighbour inside the restriction and saves', () => {
    const moved = moveModelInOrder(defaultModelCatalog, 'suno-5.5', -1, new Set(['minimax-speech-2.6-hd', 'suno-5.5']));
    expect(ids(moved).slice(-4)).toEqual([
      'suno-5.5',
      'minimax-speech-2.6-turbo',
      'doubao-seed-audio-1.0',
      'minimax-speech-2.6-hd',
    ]);
    expect(JSON.parse(localStorage.getItem(MODEL_ORDER_STORAGE_KEY)!).music).toEqual(ids(moved).slice(-4));
    expect(ids(defaultModelCatalog).slice(-4)).toEqual(musicIds);
  });

  it('ignores a failing write', () => {
    const failing: KeyValueStore = {
      getItem: () => null,
      setItem: () => {
        throw new Error('quota');
      },
      removeItem: () => undefined,
    };
    setStores({ local: failing });
    expect(ids(moveModelInOrder(defaultModelCatalog, 'suno-5.5', -1)).at(-1)).toBe('doubao-seed-audio-1.0');
  });
});
