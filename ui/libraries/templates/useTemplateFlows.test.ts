import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { worldPoint } from '../../canvas/geometry/space';
import type { CanvasNode } from '../../canvas/model';
import { scopedStorageKey } from '../../foundation/storage';
import { SCOPED_KEYS } from '../../foundation/storageKeys';
import { TEMPLATE_TEXTS } from './templateFlows';
import { readStoredTemplates, type TemplateRecord } from './templateRecords';
import { useTemplateFlows, type TemplateFlowDeps } from './useTemplateFlows';

const NODES: CanvasNode[] = [
  { id: 'a', type: 'text', x: 0, y: 0 },
  { id: 'b', type: 'image', x: 100, y: 0 },
];
const OLDER: TemplateRecord = { id: 'template_1_aaaa', name: 'older', nodes: [], edges: [], createdAt: 1 };

function setup() {
  const calls = { toasts: [] as string[], closed: 0, popups: 0 };
  const deps: TemplateFlowDeps = {
    commitInsert: vi.fn(),
    getViewportCenterWorld: () => worldPoint(0, 0),
    nodeScale: 1,
    getProjectId: () => 'p1',
    getNodes: () => NODES,
    getEdges: () => [],
    isDesktop: false,
    copier: { readProjectAsset: vi.fn(), storeProjectAsset: vi.fn() },
    untitledName: '未命名项目',
    closeSaveDialog: () => void (calls.closed += 1),
    openTemplatePopup: () => void (calls.popups += 1),
    showToast: (message) => calls.toasts.push(message),
  };
  return { calls, hook: renderHook(() => useTemplateFlows(deps)) };
}

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem(scopedStorageKey(SCOPED_KEYS.templates), JSON.stringify([OLDER]));
});
afterEach(() => vi.restoreAllMocks());

describe('saving a template draft', () => {
  it.each([
    ['kept in local storage', false, TEMPLATE_TEXTS.saved, ['未命名项目', 'older']],
    ['refused by local storage', true, TEMPLATE_TEXTS.savedNotPersisted, ['older']],
  ])('%s', (_name, refuse, toast, stored) => {
    const { calls, hook } = setup();
    if (refuse) {
      vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
        throw new DOMException('full', 'QuotaExceededError');
      });
    }
    act(() => hook.result.current.saveDraft('   ', ['a', 'b']));
    const shown = hook.result.current.templatesToShow;
    expect(hook.result.current.templateBrowserSection).toBe('mine');
    expect(shown.map((template) => template.name)).toEqual(['未命名项目', 'older']);
    expect(shown[0]).toMatchObject({ sourceProjectId: 'p1', nodes: NODES });
    expect([calls.closed, calls.popups, calls.toasts]).toEqual([1, 1, [toast]]);
    vi.restoreAllMocks();
    expect(readStoredTemplates().map((template) => template.name)).toEqual(stored);
  });

  it('the popup list ignores the search while "我的模板" follows it', () => {
    const { hook } = setup();
    act(() => hook.result.current.saveDraft('Portrait', ['a', 'b']));
    act(() => hook.result.current.setTemplateSearch('port'));
    expect(hook.result.current.recentTemplates.map((template) => template.name)).toEqual(['Portrait', 'older']);
    expect(hook.result.current.templatesToShow.map((template) => template.name)).toEqual(['Portrait']);
  });
});
