import { describe, expect, it, vi } from 'vitest';
import { defaultModelCatalog } from '../../ai/catalog';
import { createDefaultModelPreferences } from '../../ai/modelPreferences';
import { createTranslator } from '../../foundation/translate';
import { accountBarVariables } from './accountBarVariables';
import { displayTitleFor, getAppVersion, getDisplayTitle } from './displayTitle';
import { clearSelectionAndPopups, createInteractionState } from '../../canvas/interactionState';
import { buildMediaLogDetails } from './mediaLogDetails';
import { toModelDirectory, visibleModelList } from './modelDirectory';
import { describeSaveStatus, isUntitledProjectName, type SaveStatusLabels } from '../../projects/saveStatus';
import { MediaImportError } from '../../media/mediaImportErrors';
import { mediaImportMessage, runGuardedAction } from './toastMessages';

const t = createTranslator('zh') as (key: string) => string;
const labels = Object.fromEntries(
  [
    'saveStatusSaving',
    'saveStatusFailed',
    'saveStatusSavedDisk',
    'saveStatusSavedLocal',
    'saveModeLocal',
    'saveModeDisk',
  ].map((key) => [key, t(key)]),
) as unknown as SaveStatusLabels;
const previous = { label: '已保存在本地', secondary: '当前为本地降级保存' };

describe('describeSaveStatus', () => {
  it.each([
    ['saved', 'disk', null, '已保存到磁盘', '当前为磁盘持久化保存', '已保存到磁盘', 'ring-emerald-400/95'],
    ['saved', 'local', null, '已保存在本地', '当前为本地降级保存', '已保存在本地', 'ring-amber-400/90'],
    ['failed', 'disk', '磁盘已满', '保存失败', '磁盘已满', '保存失败', 'ring-red-400/90'],
    ['failed', 'local', null, '保存失败', '当前为本地降级保存', '保存失败', 'ring-red-400/90'],
    ['failed', 'disk', null, '保存失败', '保存失败', '保存失败', 'ring-red-400/90'],
    ['saving', 'disk', null, '保存中…', '当前为磁盘持久化保存', '已保存在本地', 'ring-amber-400/90'],
  ] as const)('%s in mode %s (error %s)', (status, mode, error, label, secondary, menuLabel, ringClass) => {
    const description = describeSaveStatus(status, mode, error, previous, labels);
    expect(description).toMatchObject({ label, secondary, zelkMenuLabel: menuLabel, ringClass });
    if (status === 'saving') expect(description.zelkMenuSecondary).toBe(previous.secondary);
  });

  it.each([
    ['untitled', true],
    ['未命名项目', true],
    ['Untitled Project', true],
    ['Untitled', false],
    ['我的项目', false],
  ])('isUntitledProjectName(%j) is %s', (name, expected) => {
    expect(isUntitledProjectName(name)).toBe(expected);
  });
});

describe('the display title', () => {
  it.each([
    ['v2.9.2', 'release', 'Zelk 2.9.2'],
    ['v2.9.2', 'beta.2', 'Zelk 2.9.2 BETA 2'],
    ['2.9.2', 'rc.1.dev', 'Zelk 2.9.2 RC 1 Dev'],
    ['v2.9.2', 'dev', 'Zelk 2.9.2 Dev'],
    ['v2.9.2', 'nightly', 'Zelk 2.9.2'],
  ])('%s on channel %s is %j', (version, channel, title) => {
    expect(displayTitleFor(version, channel)).toBe(title);
  });

  it('is the product version of this build', () => {
    expect(getAppVersion()).toBe('v2.9.2');
    expect(getDisplayTitle()).toBe('Zelk 2.9.2');
  });
});

describe('toast texts', () => {
  it.each([
    [new MediaImportError('unsupported-media', 'x'), '不支持的媒体类型'],
    [new MediaImportError('asset-metadata-failed', 'x'), '素材已导入，但预览元数据读取失败'],
    [new Error('disk'), '素材写入失败'],
    ['plain text', '素材写入失败'],
    ['forbidden path: /x', t('mediaImportAuthorizationFailed')],
  ])('getMediaImportMessage(%o) is %j', (error, text) => {
    expect(mediaImportMessage(error, t)).toBe(text);
  });

  it.each([
    [{}, new Error('读取失败'), ['读取失败']],
    [{ errorMessage: '打开失败' }, new Error('读取失败'), ['打开失败']],
    [{}, 'not an error', ['label']],
    [{ suppressToast: true }, new Error('x'), []],
  ])('runGuarded with %j reports a failure as a toast', async (options, failure, toasts) => {
    const shown: string[] = [];
    const onError = vi.fn();
    const result = await runGuardedAction(
      'label',
      () => Promise.reject(failure),
      { ...options, onError },
      (message) => shown.push(message),
    );
    expect(result).toBeNull();
    expect(shown).toEqual(toasts);
    expect(onError).toHaveBeenCalledWith(failure);
    expect(
      await runGuardedAction(
        'label',
        () => 7,
        {},
        () => undefined,
      ),
    ).toBe(7);
  });
});

describe('the media log details', () => {
  it('has every field, null where not given', () => {
    const details = buildMediaLogDetails(
      { fileName: 'a.png', error: new Error('写入失败') },
      { projectId: 'p1', saveMode: 'disk', savePath: '/media/disk' },
    );
    expect(details).toEqual({
      origin: null,
      fileName: 'a.png',
      projectId: 'p1',
      relativePath: null,
      resolvedUrl: null,
      previewUrl: null,
      probeResult: null,
      assetId: null,
      payloadSource: null,
      isDropPointInsideCanvas: null,
      insertResult: null,
      saveMode: 'disk',
      savePathPresent: true,
      error: '写入失败',
    });
  });
});

describe('the visible model list', () => {
  const preferences = createDefaultModelPreferences(defaultModelCatalog);
  it('is empty until the directory is loaded, then holds shown models the cloud offers', () => {
    expect(visibleModelList(defaultModelCatalog, preferences, new Set())).toEqual([]);
    const directory = toModelDirectory([
      { id: ' gpt-image-2 ' },
      'suno-5.5',
      { id: 'nano-banana' },
      { id: 7 },
      null,
      '',
    ]);
    expect([...directory]).toEqual(['gpt-image-2', 'suno-5.5', 'nano-banana']);
    // nano-banana is offered but hidden by the default preferences
    expect(visibleModelList(defaultModelCatalog, preferences, directory).map((model) => model.id)).toEqual([
      'gpt-image-2',
      'suno-5.5',
    ]);
  });
});

describe('root state helpers', () => {
  it('clearSelectionAndPopups keeps the open notes and selects the given ids', () => {
    const state = {
      ...createInteractionState(),
      isColorPickerOpen: true,
      isAddNodeMenuOpen: true,
      openNoteIds: new Set(['n']),
      marquee: { startX: 0, startY: 0, endX: 1, endY: 1 },
    };
    const cleared = clearSelectionAndPopups(state, ['a']);
    expect(cleared).toMatchObject({
      selectedNodeIds: ['a'],
      isColorPickerOpen: false,
      isAddNodeMenuOpen: false,
      marquee: null,
    });
    expect([...cleared.openNoteIds]).toEqual(['n']);
  });

  it.each([
    [{ isReviewDeskOpen: true, isAssistantOpen: false, isImmersive: false }, ['420px', '0', 'none']],
    [{ isReviewDeskOpen: false, isAssistantOpen: true, isImmersive: false }, ['420px', '0', 'none']],
    [{ isReviewDeskOpen: false, isAssistantOpen: true, isImmersive: true }, ['20px', '1', 'auto']],
    [{ isReviewDeskOpen: false, isAssistantOpen: false, isImmersive: false }, ['20px', '1', 'auto']],
  ])('the account bar variables for %j', (cover, values) => {
    expect(Object.values(accountBarVariables({ ...cover, rightSidebarWidth: 400 }))).toEqual(values);
  });
});
