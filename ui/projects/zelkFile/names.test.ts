import { describe, expect, it } from 'vitest';
import {
  guessAssetMimeType,
  isPackableMediaRef,
  isRemoteMediaUrl,
  portableFolderNameFor,
  projectFileNameFor,
  projectNameOfSavedFile,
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

const isWellFormed = (text: string) =>
  !/[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/.test(text);
const utf8Length = (text: string) => new TextEncoder().encode(text).length;
const EMOJI = '\u{1f600}';

describe('name cuts', () => {
  it.each<[string, (name: string) => string, string, string]>([
    ['emoji across the project limit', sanitizeProjectFileName, `a${EMOJI.repeat(40)}`, `a${EMOJI.repeat(39)}`],
    ['emoji ending at the project limit', sanitizeProjectFileName, EMOJI.repeat(41), EMOJI.repeat(40)],
    ['CJK at the project limit', sanitizeProjectFileName, '项'.repeat(81), '项'.repeat(80)],
    ['a combining mark after the limit', sanitizeProjectFileName, `${'e'.repeat(80)}\u0301`, 'e'.repeat(80)],
    ['a combining mark at the limit', sanitizeProjectFileName, `${'e'.repeat(79)}\u0301x`, `${'e'.repeat(79)}\u0301`],
    ['emoji across the asset limit', sanitizeAssetFileName, `b${EMOJI.repeat(60)}`, `b${EMOJI.repeat(59)}`],
    ['a lone surrogate from a file', sanitizeProjectFileName, 'a\ud800b\udc00', 'a\ufffdb\ufffd'],
  ])('%s', (_label, cut, name, expected) => {
    const result = cut(name);
    expect(result).toBe(expected);
    expect(isWellFormed(result)).toBe(true);
  });

  it.each([
    ['emoji', EMOJI.repeat(45)],
    ['CJK', '工程'.repeat(45)],
    ['CJK after a long Latin head', `${'x'.repeat(60)}${'图'.repeat(30)}`],
    ['combining marks', 'e\u0301'.repeat(50)],
    ['a blank at the byte cut', `ab${'图'.repeat(66)} ${'图'.repeat(10)}`],
  ])('offers well-formed %s names whose host siblings fit 255 bytes', (_label, name) => {
    const file = projectFileNameFor(name);
    const folder = portableFolderNameFor(name);
    expect(file.endsWith('.zelk') && folder.endsWith('.zelkproject')).toBe(true);
    expect([file, folder].every(isWellFormed)).toBe(true);
    expect([file, folder].every((offered) => !/\s\./.test(offered))).toBe(true);
    expect(utf8Length(`.${file}.18446744073709551615.tmp`)).toBeLessThanOrEqual(255);
    expect(utf8Length(`.${folder}-portable-4194304-1780000000000000000.tmp`)).toBeLessThanOrEqual(255);
    expect(sanitizeProjectFileName(name).startsWith(folder.slice(0, -'.zelkproject'.length))).toBe(true);
  });

  it('keeps short names whole', () => {
    expect(portableFolderNameFor(' Trip: day/1 ')).toBe('Trip- day-1.zelkproject');
    expect(projectFileNameFor('图'.repeat(74))).toBe(`${'图'.repeat(74)}.zelk`);
    expect(projectFileNameFor('图'.repeat(75))).toBe(`${'图'.repeat(74)}.zelk`);
    expect(portableFolderNameFor('图'.repeat(80))).toBe(`${'图'.repeat(67)}.zelkproject`);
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

describe('projectNameOfSavedFile', () => {
  it.each([
    ['the offered name kept', '/home/me/未命名项目.zelk', null],
    ['another name', '/home/me/雨夜 成片.zelk', '雨夜 成片'],
    ['the extension in capitals', '/media/disk/Final.ZELK', 'Final'],
    ['no extension typed', '/home/me/Final', 'Final'],
    ['a bare file name', 'Final.zelk', 'Final'],
    ['nothing before the extension', '/home/me/.zelk', null],
  ])('%s: %j → %j', (_label, chosen, expected) => {
    expect(projectNameOfSavedFile('未命名项目.zelk', chosen)).toBe(expected);
  });
});
