import { describe, expect, it } from 'vitest';
import {
  guessAssetMimeType,
  isPackableMediaRef,
  isRemoteMediaUrl,
  projectFileNameFor,
  sanitizeAssetFileName,
  sanitizeProjectFileName,
} from './names';

describe('sanitizeProjectFileName', () => {
  it.each([
    ['  My: project/v2?? final  ', 'My- project-v2- final'],
    ['a\\/:*?"<>|b', 'a-b'],
    ['tab\there\u3000and\u00a0nbsp\u2028line', 'tab here and nbsp line'],
    ['\ufeff 项目 \u2029', '项目'],
    ['   ', 'ZelkAI-Project'],
    ['', 'ZelkAI-Project'],
    ['x'.repeat(100), 'x'.repeat(80)],
  ])('%j → %j', (name, expected) => {
    expect(sanitizeProjectFileName(name)).toBe(expected);
  });

  it('offers the file name from the stored name, dropping a blank the cut left at the end', () => {
    const stored = sanitizeProjectFileName(`${'a'.repeat(79)} b`);
    expect(stored.endsWith(' ')).toBe(true);
    expect(projectFileNameFor(stored)).toBe(`${'a'.repeat(79)}.zelk`);
    expect(projectFileNameFor(' ')).toBe('ZelkAI-Project.zelk');
  });

  it('keeps outer blanks of asset names and cuts at 120 units', () => {
    expect(sanitizeAssetFileName(' a:b ')).toBe(' a-b ');
    expect(sanitizeAssetFileName('')).toBe('asset');
    expect(sanitizeAssetFileName('y'.repeat(130))).toHaveLength(120);
  });
});

describe('media references', () => {
  it.each<[string, boolean]>([
    ['browser-media://123-abc-a.png', true],
    ['Browser-media://x', false],
    ['assets/images/a.png', true],
    ['blob:zelk://localhost/1', true],
    ['DATA:Image/png;base64,AA', true],
    ['data:text/plain,hi', false],
    ['https://cdn.example.com/a.PNG?x=1', true],
    ['HTTP://cdn.example.com/v.mp4#t=2', true],
    ['https://cdn.example.com/a.png.txt', false],
    ['https://cdn.example.com/page', false],
    ['/home/me/a.png', false],
    ['asset://abc', false],
    ['zelk-asset://asset-1', false],
    ['file:///home/me/a.png', false],
  ])('%s packable: %s', (reference, expected) => {
    expect(isPackableMediaRef(reference)).toBe(expected);
  });

  it('tests remote media by extension followed by ?, # or the end', () => {
    expect(isRemoteMediaUrl('https://x.org/a.m4a')).toBe(true);
    expect(isRemoteMediaUrl('https://x.org/a.m4ab')).toBe(false);
  });

  it.each([
    ['assets/a.JPG', 'image/jpeg'],
    ['x.mov', 'video/quicktime'],
    ['x.m4a', 'audio/mp4'],
    ['https://x/a.png?v=1', 'application/octet-stream'],
    ['noext', 'application/octet-stream'],
  ])('guessAssetMimeType(%s) = %s', (reference, type) => {
    expect(guessAssetMimeType(reference)).toBe(type);
  });
});
