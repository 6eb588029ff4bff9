import { beforeEach, describe, expect, it, vi } from 'vitest';
import { listAppLogs, resetAppLogsKeyForTests } from '../foundation/runtimeLog';
import { persistStoryboardPictures, PICTURE_STORE_FAILED, type PictureStore } from './persistPictures';
import { normalizeStoryboardDocument, buildStoryboardDocument } from './storyboardDocument';
import type { StoryboardDocument } from '../canvas/records/storyboard';

const PNG_A = 'data:image/png;base64,iVBORw0KGgoA';
const PNG_B = 'data:image/png;base64,iVBORw0KGgoB';
const JPEG = 'data:image/jpeg;base64,/9j/4AAQ';

function documentWith(drawings: string[], slotPicture?: string): StoryboardDocument {
  const opened = normalizeStoryboardDocument(
    {
      version: 3,
      boards: drawings.map((bitmapDataUrl, index) => ({
        id: `board_${index}`,
        bitmapDataUrl,
        imageSlots: [{ dataUrl: slotPicture }],
      })),
      referenceLayers: [{ id: 'ref_1', name: 'r', dataUrl: JPEG, opacity: 0.35, visible: true }],
    },
    '',
    () => 'unused',
  );
  return buildStoryboardDocument(opened);
}

function desktopStore(fail = false): PictureStore & { calls: string[] } {
  const calls: string[] = [];
  return {
    calls,
    isDesktop: true,
    projectId: 'project_1',
    storeProjectAsset: vi.fn(async (_project: string, assetId: string, _value: unknown, mime?: string) => {
      calls.push(assetId);
      if (fail) throw new Error('disk full');
      return `assets/images/${assetId}.${mime === 'image/jpeg' ? 'jpg' : 'png'}`;
    }),
    putBrowserMedia: vi.fn(),
  };
}

describe('storing a saved storyboard’s pictures', () => {
  beforeEach(() => resetAppLogsKeyForTests());

  it('stores each distinct picture once under its digest and leaves references as they are', async () => {
    const store = desktopStore();
    const saved = await persistStoryboardPictures(
      PNG_A,
      documentWith([PNG_A, PNG_B, 'assets/images/kept.png', PNG_A], 'https://images.example/x.png'),
      store,
    );
    expect(new Set(store.calls).size).toBe(3);
    expect(store.calls).toHaveLength(3);
    for (const id of store.calls) expect(id).toMatch(/^doodle_[0-9a-f]{16}$/);
    const drawings = saved.document.boards.map((board) => board.bitmapDataUrl);
    expect(drawings[0]).toBe(drawings[3]);
    expect(drawings[0]).not.toBe(drawings[1]);
    expect(drawings[2]).toBe('assets/images/kept.png');
    expect(saved.content).toBe(drawings[0]);
    expect(saved.document.boards[0].imageSlots[0].dataUrl).toBe('https://images.example/x.png');
    expect(saved.document.referenceLayers[0].dataUrl).toMatch(/^assets\/images\/doodle_[0-9a-f]{16}\.jpg$/);
  });

  it('keeps the data URL and logs when storing fails; a kept node picture stays null', async () => {
    const saved = await persistStoryboardPictures(null, documentWith([PNG_A]), desktopStore(true));
    expect(saved.content).toBeNull();
    expect(saved.document.boards[0].bitmapDataUrl).toBe(PNG_A);
    expect(
      listAppLogs().some((entry) => entry.category === 'project-save' && entry.message === PICTURE_STORE_FAILED),
    ).toBe(true);
  });

  it('puts pictures in the browser media store in a page', async () => {
    const putBrowserMedia = vi.fn(async (_blob: Blob, name: string, _mime: string) => `browser-media://m-${name}`);
    const saved = await persistStoryboardPictures(PNG_A, documentWith([PNG_A]), {
      isDesktop: false,
      projectId: 'p',
      storeProjectAsset: vi.fn(),
      putBrowserMedia,
    });
    expect(putBrowserMedia).toHaveBeenCalledTimes(2);
    const [blob, name, mime] = putBrowserMedia.mock.calls[0];
    expect(blob.type).toBe(mime);
    expect(name).toMatch(/^doodle_[0-9a-f]{16}\.(png|jpeg)$/);
    expect(saved.content).toMatch(/^browser-media:\/\/m-doodle_[0-9a-f]{16}\.png$/);
  });
});
