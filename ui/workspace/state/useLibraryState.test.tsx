import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { scopedStorageKey } from '../../foundation/storage';
import { SCOPED_KEYS } from '../../foundation/storageKeys';
import { mediaImportMessageKey } from '../../media/mediaImportErrors';
import { readRoleOverrides } from '../../libraries/roles/roleOverrides';
import { ROLE_IMAGE_TEXTS, useLibraryState } from './useLibraryState';

vi.mock('../../storyboard/boardBitmaps', () => ({ blobToDataUrl: vi.fn(async () => 'data:image/png;base64,AAAA') }));
const { blobToDataUrl } = await import('../../storyboard/boardBitmaps');

const key = () => scopedStorageKey(SCOPED_KEYS.roleLibraryOverrides);
const png = new File(['x'], 'face.png', { type: 'image/png' });

function setUp() {
  const toasts: string[] = [];
  const hook = renderHook(() =>
    useLibraryState({ showToast: (text) => toasts.push(text), getMediaImportMessage: mediaImportMessageKey }),
  );
  return { hook, toasts };
}

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe('role overrides', () => {
  it.each([
    ['nothing stored', null, {}],
    ['not JSON', '{', {}],
    ['an array', '[1]', {}],
    ['entries of the wrong kind', '{"a":5,"b":{"prompt":"p","image":3}}', { b: { prompt: 'p' } }],
    [
      'pictures that are not inline',
      '{"a":{"image":"https://example.com/a.png","prompt":7},"b":{"image":"data:text/html,x"},"c":{"image":"data:image/png;base64,AA"}}',
      { a: {}, b: {}, c: { image: 'data:image/png;base64,AA' } },
    ],
  ])('%s reads as %j', (_name, stored, expected) => {
    if (stored !== null) localStorage.setItem(key(), stored);
    expect(readRoleOverrides()).toEqual(expected);
  });

  it('an update merges into the override, the open role and storage', () => {
    localStorage.setItem(key(), JSON.stringify({ r1: { image: 'data:image/png;base64,OLD' } }));
    const { hook } = setUp();
    act(() => hook.result.current.setActiveRole({ id: 'r1', prompt: 'old' }));
    act(() => void hook.result.current.updateRoleOverride('r1', { prompt: 'new' }));
    expect(hook.result.current.roleOverrides).toEqual({ r1: { image: 'data:image/png;base64,OLD', prompt: 'new' } });
    expect(hook.result.current.activeRole).toEqual({ id: 'r1', prompt: 'new' });
    expect(JSON.parse(localStorage.getItem(key())!)).toEqual({
      r1: { image: 'data:image/png;base64,OLD', prompt: 'new' },
    });
    act(() => void hook.result.current.updateRoleOverride('r2', { prompt: 'other' }));
    expect(hook.result.current.activeRole).toEqual({ id: 'r1', prompt: 'new' });
  });

  it('a role image from a file is stored and reported', async () => {
    const { hook, toasts } = setUp();
    await act(() => hook.result.current.replaceRoleImage('r1', png));
    expect(readRoleOverrides()).toEqual({ r1: { image: 'data:image/png;base64,AAAA' } });
    expect(toasts).toEqual([ROLE_IMAGE_TEXTS.updated]);
  });

  it('a role image local storage refuses is kept for the session and says so', async () => {
    const { hook, toasts } = setUp();
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('quota', 'QuotaExceededError');
    });
    await act(() => hook.result.current.replaceRoleImage('r1', png));
    expect(hook.result.current.roleOverrides).toEqual({ r1: { image: 'data:image/png;base64,AAAA' } });
    expect(toasts).toEqual([ROLE_IMAGE_TEXTS.notKept]);
  });

  it.each([
    ['not an image', new File(['x'], 'notes.txt', { type: 'text/plain' }), false, 'mediaImportUnsupported'],
    ['unreadable', png, true, ROLE_IMAGE_TEXTS.readFailed],
  ])('a file that is %s changes nothing', async (_name, file, failRead, shown) => {
    if (failRead) vi.mocked(blobToDataUrl).mockRejectedValueOnce(new Error('read'));
    const { hook, toasts } = setUp();
    await act(() => hook.result.current.replaceRoleImage('r1', file));
    expect(hook.result.current.roleOverrides).toEqual({});
    expect(toasts).toEqual([shown]);
  });
});

describe('library views', () => {
  it('closing clears the browser view, the asset detail and the active role', () => {
    const { hook } = setUp();
    act(() => {
      hook.result.current.setBrowserView('roles');
      hook.result.current.setAssetDetailId('a1');
      hook.result.current.setActiveRole({ id: 'r1' });
    });
    act(() => hook.result.current.closeLibraryViews());
    const { browserView, assetDetailId, activeRole } = hook.result.current;
    expect([browserView, assetDetailId, activeRole]).toEqual([null, null, null]);
  });
});
