import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { listAppLogs } from '../../foundation/runtimeLog';
import { scopedStorageKey } from '../../foundation/storage';
import { SCOPED_KEYS } from '../../foundation/storageKeys';
import { readStoredAssets, resetAssetStorageWarningForTests, shownAssets, type AssetRecord } from './assetRecords';
import { useAssetLibrary } from './useAssetLibrary';

const key = () => scopedStorageKey(SCOPED_KEYS.assets);
const asset = (id: string, fields: Partial<AssetRecord> = {}): AssetRecord => ({
  id,
  name: `${id}.png`,
  type: 'image',
  data: `assets/images/${id}.png`,
  createdAt: 1,
  ...fields,
});
const stored = () => JSON.parse(localStorage.getItem(key()) ?? '[]') as AssetRecord[];

beforeEach(() => {
  localStorage.clear();
  resetAssetStorageWarningForTests();
});
afterEach(() => vi.restoreAllMocks());

describe('stored asset list', () => {
  it('drops entries without a string id, type or data and keeps the others', () => {
    localStorage.setItem(
      key(),
      JSON.stringify([asset('a'), { id: 'b', type: 'image' }, { id: 3, type: 'text', data: 'x' }, null, asset('c')]),
    );
    expect(readStoredAssets().map((each) => each.id)).toEqual(['a', 'c']);
  });

  it.each([['not json'], ['{"a":1}']])('reads %j as an empty list', (text) => {
    localStorage.setItem(key(), text);
    expect(readStoredAssets()).toEqual([]);
  });

  it.each([
    ['p1', ['shared', 'own']],
    ['p2', ['shared', 'other']],
  ])('shows in %s only the unassigned and its own records', (projectId, expected) => {
    const list = [asset('shared'), asset('own', { projectId: 'p1' }), asset('other', { projectId: 'p2' })];
    expect(shownAssets(list, projectId).map((each) => each.id)).toEqual(expected);
  });
});

describe('useAssetLibrary', () => {
  it('puts results at the front for the open project, edits, deletes and writes every change', () => {
    localStorage.setItem(key(), JSON.stringify([asset('old')]));
    const { result } = renderHook(() => useAssetLibrary('p1'));
    act(() => result.current.onAssetAdd({ name: 'poster', type: 'image', data: 'assets/images/p.png', prompt: 'cat' }));
    const [added] = result.current.assets;
    expect(added).toMatchObject({ name: 'poster', prompt: 'cat', projectId: 'p1' });
    expect(added!.id).toMatch(/^asset_\d+_[0-9a-z]{4}$/);
    act(() => result.current.updateAssetMetadata(added!.id, { description: 'blue' }));
    act(() => result.current.deleteAsset('old'));
    expect(stored()).toEqual([{ ...added, description: 'blue' }]);
  });

  it('logs a refused write once per run and keeps the list in memory', () => {
    const { result } = renderHook(() => useAssetLibrary('p1'));
    const setItem = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, name, value) {
      if (name === key()) throw new DOMException('full', 'QuotaExceededError');
      setItem.call(this, name, value);
    });
    act(() => result.current.onAssetAdd({ name: 'a', type: 'text', data: 'x' }));
    act(() => result.current.onAssetAdd({ name: 'b', type: 'text', data: 'y' }));
    expect(result.current.assets.map((each) => each.name)).toEqual(['b', 'a']);
    const warnings = listAppLogs().filter((entry) => entry.category === 'asset-library' && entry.level === 'warn');
    expect(warnings).toHaveLength(1);
  });
});
