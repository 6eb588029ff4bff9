import { describe, expect, it } from 'vitest';
import { inlineStoredPictures } from './storyboardExport';
import { buildStoryboardDocument, normalizeStoryboardDocument } from './storyboardDocument';
import { readStoryFile, STORY_FILE_TOO_LARGE } from './storyFiles';

const PNG_BYTES = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

describe('the exported storyboard', () => {
  it('inlines stored pictures as data URLs, keeps remote addresses and unreadable references', async () => {
    const opened = normalizeStoryboardDocument(undefined, 'assets/images/board.png', () => 'blank');
    const [board] = opened.boards;
    board.imageSlots[0] = { ...board.imageSlots[0], dataUrl: 'https://cloud.example/result.png' };
    board.imageSlots[1] = { ...board.imageSlots[1], dataUrl: 'browser-media://slot' };
    opened.referenceLayers = [
      { id: 'r1', name: 'a', dataUrl: 'assets/images/board.png', opacity: 0.35, visible: true },
      { id: 'r2', name: 'b', dataUrl: 'assets/images/gone.jpg', opacity: 0.35, visible: true },
    ];
    const reads: string[] = [];
    const read = async (reference: string) => {
      reads.push(reference);
      if (reference.includes('gone')) throw new Error('missing');
      return PNG_BYTES;
    };
    const inlined = await inlineStoredPictures(buildStoryboardDocument(opened), read);
    const png = `data:image/png;base64,${btoa(String.fromCharCode(...PNG_BYTES))}`;
    expect(inlined.boards[0].bitmapDataUrl).toBe(png);
    expect(inlined.boards[0].imageSlots.map((slot) => slot.dataUrl)).toEqual([
      'https://cloud.example/result.png',
      png,
      undefined,
    ]);
    expect(inlined.referenceLayers.map((layer) => layer.dataUrl)).toEqual([png, 'assets/images/gone.jpg']);
    // a picture named twice is read once
    expect(reads.filter((reference) => reference === 'assets/images/board.png')).toHaveLength(1);
  });
});

describe('story files', () => {
  it.each([
    { name: 'story.txt', text: '  雨夜。\n', expected: '  雨夜。\n' },
    { name: 'picture.png', text: 'x', expected: null },
  ])('$name', async ({ name, text, expected }) => {
    expect(await readStoryFile(new File([text], name))).toBe(expected);
  });

  it('refuses a file over 5 MiB and a Word file the reader cannot open', async () => {
    const large = new File([new Uint8Array(5 * 1024 * 1024 + 1)], 'long.txt');
    await expect(readStoryFile(large)).rejects.toThrow(STORY_FILE_TOO_LARGE);
    await expect(readStoryFile(new File(['not a zip'], 'old.DOC'))).rejects.toThrow();
  });
});
