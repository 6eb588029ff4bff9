import { describe, expect, it } from 'vitest';
import { en, zh } from './dictionaries';
import { createTranslator, normalizeLanguage } from './translate';

describe('dictionaries', () => {
  it('hold the same keys in the same order', () => {
    expect(Object.keys(en)).toEqual(Object.keys(zh));
  });

  it('give a non-empty text for every key, lists only for the changelog entries', () => {
    for (const dictionary of [zh, en]) {
      for (const [key, value] of Object.entries(dictionary)) {
        if (key === 'v27Items' || key === 'v26Items') {
          expect(Array.isArray(value), key).toBe(true);
          expect(
            (value as readonly string[]).every((entry) => entry.trim() !== ''),
            key,
          ).toBe(true);
        } else {
          expect(typeof value === 'string' && value.trim() !== '', key).toBe(true);
        }
      }
    }
    expect([zh.v27Items.length, en.v27Items.length, zh.v26Items.length, en.v26Items.length]).toEqual([2, 2, 10, 10]);
    expect(en.v26Items.every((entry) => entry.includes(' -- '))).toBe(true);
  });

  it('end the prompt lead-ins with two line breaks so content can follow', () => {
    const leadIns = ['refContent', 'nodeContent', 'presetExpandContent', 'presetExtractContent'] as const;
    for (const key of leadIns) {
      expect(zh[key].endsWith('\n\n')).toBe(true);
      expect(en[key].endsWith('\n\n')).toBe(true);
    }
  });

  it.each([
    ['saveBeforeSwitchFailed', '当前项目保存失败，未切换项目', 'Current project was not saved, switch canceled'],
    ['generate', '生成', 'Go'],
    ['untitledProject', '未命名项目', 'Untitled Project'],
    ['selectedEdges', '已选 X 条连线', 'X edges selected'],
    ['v27Title', '{version} 更新内容', '{version} Updates'],
    ['generating', '正在生成中... 模型: ', 'Generating... Model: '],
    ['3d', '3D', '3D'],
  ] as const)('%s reads %j / %j', (key, chinese, english) => {
    expect(createTranslator('zh')(key)).toBe(chinese);
    expect(createTranslator('en')(key)).toBe(english);
  });

  it('has every key the rest of the interface asks for', () => {
    const usedElsewhere = [
      'saveBeforeSwitchFailed',
      'saveBeforeDeleteFailed',
      'saveBeforeCreateFailed',
      'saveBeforeCloseFailed',
      'savePathUpdated',
      'save',
      'savePath',
      'saveAndClose',
      'cancel',
      'untitledProject',
      'saveRetryNeeded',
      'mediaImportUnsupported',
      'mediaImportReadFailed',
      'mediaImportAuthorizationFailed',
      'mediaImportWriteFailed',
      'mediaImportResolveFailed',
      'mediaImportMetadataFallback',
      'mediaImportFailed',
      'removeRef',
      'clickToRef',
      'text',
      'image',
      'video',
      'audio',
      '3d',
      'doodle',
      'importText',
      'uploadImage',
      'uploadVideo',
      'uploadAudio',
      'upload',
      'textNode',
      'imageNode',
      'autoFit',
      'genFailed',
      'layer1',
      'customPreset',
      'newPreset',
      'presetManage',
      'requestFailed',
      'llmCategory',
      'imageCategory',
      'videoCategory',
      'musicCategory',
      'baseUrl',
      'apiKeyLabel',
      'testing',
      'thickness',
      'undoTip',
      'redo',
      'referenceNode',
      'shortcuts',
      'changelog',
    ];
    expect(usedElsewhere.filter((key) => !(key in zh))).toEqual([]);
  });
});

describe('t', () => {
  it('gives the key itself for a missing key and for an empty entry', () => {
    const t = createTranslator('en');
    expect(t('noSuchKey')).toBe('noSuchKey');
    expect(t('')).toBe('');
    expect(t('constructor')).toBe('constructor');
  });

  it('returns the list keys as lists of the active language', () => {
    expect(createTranslator('zh')('v26Items')).toBe(zh.v26Items);
    expect(createTranslator('en')('v27Items')).toBe(en.v27Items);
  });

  it.each([
    ['zh', 'zh'],
    ['en', 'en'],
    ['', 'zh'],
    ['fr', 'zh'],
    [null, 'zh'],
    [42, 'zh'],
  ])('a stored language %j starts as %s', (stored, expected) => {
    expect(normalizeLanguage(stored)).toBe(expected);
  });
});
