import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { useLayoutEffect, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createManualClock, setClock } from '../../foundation/clock';
import { LanguageProvider } from '../../foundation/language';
import { TEST_IDS } from '../../foundation/testIds';
import { createFakeShell, setShellBridge, type FakeShell } from '../../shell';
import type { ModelCategory, ModelDefinition } from '../catalog';
import { getSessionModelApiKey } from '../modelApiKeys';
import { createDefaultModelPreferences, type ModelPreferences } from '../modelPreferences';
import { fetchModelRoutes } from '../routes';
import { chatCompletion, listProviderModels } from '../text';
import { ModelSettingsPanel } from './ModelSettingsPanel';

vi.mock('../text', () => ({ chatCompletion: vi.fn(), listProviderModels: vi.fn() }));
vi.mock('../videoTask', () => ({ testVideoRelay: vi.fn() }));
vi.mock('../routes', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../routes')>()),
  fetchModelRoutes: vi.fn(),
  pinModelRoute: vi.fn(),
}));

const model = (id: string, category: ModelCategory, extra: Partial<ModelDefinition> = {}): ModelDefinition => ({
  id,
  name: `Model ${id}`,
  provider: 'Maker',
  category,
  apiEndpoint: '',
  apiKey: '',
  connectionStatus: 'idle',
  ...extra,
});
const onRelay = (id: string, category: ModelCategory, extra: Partial<ModelDefinition> = {}) =>
  model(id, category, { customRelayEnabled: true, apiEndpoint: 'https://relay.test', apiKey: 'sk-old-key', ...extra });

const preferences = (visible: Partial<Record<ModelCategory, string[]>>): ModelPreferences => {
  const base = createDefaultModelPreferences([]);
  return { ...base, customized: true, visibleModelIds: { ...base.visibleModelIds, ...visible } };
};

let shell: FakeShell;
const showToast = vi.fn();
const latest: { models: ModelDefinition[]; preferences?: ModelPreferences } = { models: [] };

function Harness({ models, prefs }: { models: ModelDefinition[]; prefs: ModelPreferences }) {
  const [list, setList] = useState(models);
  const [projectPreferences, setProjectPreferences] = useState(prefs);
  useLayoutEffect(() => {
    latest.models = list;
    latest.preferences = projectPreferences;
  });
  return (
    <LanguageProvider>
      <ModelSettingsPanel
        models={list}
        setModels={setList}
        projectModelPreferences={projectPreferences}
        setProjectModelPreferences={setProjectPreferences}
        isLight={false}
        showToast={showToast}
      />
    </LanguageProvider>
  );
}

const renderPanel = (models: ModelDefinition[], prefs = preferences({ llm: models.map((m) => m.id) })) =>
  render(<Harness models={models} prefs={prefs} />);

const rowOf = (id: string) =>
  screen.getAllByTestId(TEST_IDS.modelSettingsRow).find((row) => row.getAttribute('data-model-id') === id)!;
const inRow = (id: string, testId: string) => within(rowOf(id)).getByTestId(testId) as HTMLButtonElement;
const expand = (id: string) => fireEvent.click(inRow(id, TEST_IDS.modelSettingsExpand));
const shownIds = () => screen.getAllByTestId(TEST_IDS.modelSettingsRow).map((row) => row.getAttribute('data-model-id'));
const modelNamed = (id: string) => latest.models.find((m) => m.id === id)!;
const typeKey = (id: string, value: string) =>
  fireEvent.change(inRow(id, TEST_IDS.modelSettingsRelayApiKey), { target: { value } });

beforeEach(() => {
  shell = createFakeShell();
  setShellBridge(shell);
  vi.mocked(fetchModelRoutes).mockResolvedValue({ routes: [], preference: { mode: 'default', routeId: '' } });
});

afterEach(() => {
  cleanup();
  setShellBridge(null);
  setClock(null);
  sessionStorage.clear();
  localStorage.clear();
  showToast.mockReset();
  vi.mocked(chatCompletion).mockReset();
  vi.mocked(listProviderModels).mockReset();
});

describe('visibility and order', () => {
  const five = ['a', 'b', 'c', 'd', 'e'].map((id) => model(id, 'llm'));

  it('keeps the last visible model and says why', () => {
    renderPanel(five.slice(0, 2), preferences({ llm: ['a'] }));
    fireEvent.click(inRow('a', TEST_IDS.modelSettingsVisibility));
    expect(showToast).toHaveBeenCalledWith('每种节点至少需要保留一个可用模型');
    expect(inRow('a', TEST_IDS.modelSettingsVisibility).getAttribute('aria-pressed')).toBe('true');
    expect(latest.preferences!.visibleModelIds.llm).toEqual(['a']);
  });

  it('moves a model only among neighbours of the same visibility', () => {
    renderPanel(five, preferences({ llm: ['a', 'b', 'e'] }));
    expect(shownIds()).toEqual(['a', 'b', 'e', 'c', 'd']);
    const up = (id: string) => inRow(id, TEST_IDS.modelSettingsMoveUp);
    const down = (id: string) => inRow(id, TEST_IDS.modelSettingsMoveDown);
    expect([up('c').disabled, up('c').title]).toEqual([true, '已经是第一个']);
    expect([down('e').disabled, down('e').title]).toEqual([true, '已经是最后一个']);
    expect(up('c').getAttribute('aria-label')).toBe('上移Model c');
    fireEvent.click(up('e'));
    expect(shownIds()).toEqual(['a', 'e', 'b', 'c', 'd']);
    // the hidden models between the two visible ones did not move in the list
    expect(latest.models.map((m) => m.id)).toEqual(['a', 'e', 'c', 'd', 'b']);
  });

  it('hides or shows a whole category with a 180 ms pulse', () => {
    const clock = createManualClock();
    setClock(clock);
    renderPanel(five.slice(0, 3));
    const button = screen.getByTestId(TEST_IDS.modelSettingsToggleAll);
    expect(button.title).toBe('全部关闭');
    fireEvent.click(button);
    expect(latest.preferences!.visibleModelIds.llm).toEqual(['a']);
    expect(button.title).toBe('全部开启');
    expect(button.getAttribute('data-pulsing')).toBe('true');
    act(() => clock.advance(179));
    expect(button.getAttribute('data-pulsing')).toBe('true');
    act(() => clock.advance(1));
    expect(button.getAttribute('data-pulsing')).toBeNull();
    fireEvent.click(button);
    expect(latest.preferences!.visibleModelIds.llm).toEqual(['a', 'b', 'c']);
  });
});

describe('relay key', () => {
  it('writes the typed key 350 ms after the last keystroke, or at once when the panel closes', () => {
    const clock = createManualClock();
    setClock(clock);
    const { unmount } = renderPanel([onRelay('k', 'llm', { apiKey: '' })]);
    expand('k');
    for (const value of ['s', 'sk', 'sk-', 'sk-n']) typeKey('k', value);
    act(() => clock.advance(349));
    expect(getSessionModelApiKey('k')).toBe('');
    act(() => clock.advance(1));
    expect(getSessionModelApiKey('k')).toBe('sk-n');
    typeKey('k', 'sk-ne');
    typeKey('k', 'sk-new-key');
    act(() => clock.advance(100));
    unmount();
    expect(getSessionModelApiKey('k')).toBe('sk-new-key');
  });

  it('reads the keychain: an empty answer keeps the typed key, an answer replaces it', async () => {
    let stored = '';
    shell.handle('get_model_api_key', () => stored);
    renderPanel([onRelay('k', 'llm', { apiKey: 'sk-typed' })]);
    expand('k');
    fireEvent.click(inRow('k', TEST_IDS.modelSettingsKeychainLoad));
    await waitFor(() => expect(showToast).toHaveBeenCalledWith('钥匙串中没有该模型的密钥'));
    expect(inRow('k', TEST_IDS.modelSettingsRelayApiKey).value).toBe('sk-typed');
    expect(getSessionModelApiKey('k')).toBe('sk-typed');

    stored = 'sk-from-keychain';
    fireEvent.click(inRow('k', TEST_IDS.modelSettingsKeychainLoad));
    await waitFor(() => expect(showToast).toHaveBeenCalledWith('已从系统钥匙串读取'));
    expect(inRow('k', TEST_IDS.modelSettingsRelayApiKey).value).toBe('sk-from-keychain');
  });

  it('saves to the keychain only a non-blank key and keeps the key out of a failure toast', async () => {
    shell.handle('set_model_api_key', ({ value }) => {
      if (value === 'sk-refused') throw `keyring refused ${String(value)}`;
    });
    renderPanel([onRelay('k', 'llm', { apiKey: '  ' })]);
    expand('k');
    expect(inRow('k', TEST_IDS.modelSettingsKeychainSave).disabled).toBe(true);
    typeKey('k', 'sk-good');
    fireEvent.click(inRow('k', TEST_IDS.modelSettingsKeychainSave));
    await waitFor(() => expect(showToast).toHaveBeenCalledWith('已保存到系统钥匙串'));
    typeKey('k', 'sk-refused');
    fireEvent.click(inRow('k', TEST_IDS.modelSettingsKeychainSave));
    await waitFor(() => expect(showToast).toHaveBeenLastCalledWith('钥匙串保存失败：keyring refused ***'));
  });
});

describe('connection checks', () => {
  it('ends a WeToken relay without a directory idle', async () => {
    vi.mocked(listProviderModels).mockRejectedValue(new Error('获取模型列表失败：404 Not Found。'));
    renderPanel(
      [onRelay('v', 'video', { customRelayProtocol: 'wetoken-seedance-v3', connectionMessage: 'old' })],
      preferences({ video: ['v'] }),
    );
    fireEvent.click(screen.getAllByTestId(TEST_IDS.modelSettingsCategory)[2]);
    expand('v');
    fireEvent.click(inRow('v', TEST_IDS.modelSettingsTestModel));
    await waitFor(() => expect(modelNamed('v').connectionStatus).toBe('idle'));
    expect(modelNamed('v').connectionMessage).toBe('该线路不提供模型目录 · 尚未真实生成验证');
    expect(inRow('v', TEST_IDS.modelSettingsStatusDot).title).toBe('该线路不提供模型目录 · 尚未真实生成验证');
  });

  it('keeps a key typed while the check runs', async () => {
    let answer!: (text: string) => void;
    vi.mocked(chatCompletion).mockReturnValue(new Promise((resolve) => (answer = resolve)));
    renderPanel([onRelay('k', 'llm'), model('other', 'llm')]);
    expand('k');
    fireEvent.click(screen.getByTestId(TEST_IDS.modelSettingsTestCategory));
    expect(latest.models.map((m) => m.connectionStatus)).toEqual(['testing', 'testing']);
    expect(inRow('k', TEST_IDS.modelSettingsTestModel).disabled).toBe(true);
    await waitFor(() => expect(chatCompletion).toHaveBeenCalledTimes(2));
    typeKey('k', 'sk-typed-meanwhile');
    await act(async () => answer('OK'));
    await waitFor(() => expect(modelNamed('k').connectionStatus).toBe('success'));
    expect(modelNamed('k')).toMatchObject({ apiKey: 'sk-typed-meanwhile', connectionMessage: '自有中转文字测试通过' });
    expect(modelNamed('other').connectionMessage).toBe('文字生成测试通过');
  });
});

describe('expanded model', () => {
  it('outside the desktop shell shows no relay block', () => {
    setShellBridge(null);
    renderPanel([model('m', 'llm', { modelId: 'upstream-m' })]);
    expand('m');
    expect(inRow('m', TEST_IDS.modelSettingsOfficialId).value).toBe('upstream-m');
    expect(screen.queryByTestId(TEST_IDS.modelSettingsRelayBlock)).toBeNull();
    expect(screen.getByTestId(TEST_IDS.officialChannelPanel)).toBeTruthy();
  });

  it.each([
    ['relay.test', null],
    ['http://remote.test', null],
    ['https://relay.test/v1?debug=1', 'https://relay.test/v1/videos/generations'],
    ['http://127.0.0.1:8787/relay/', 'http://127.0.0.1:8787/relay/v1/videos/generations'],
  ])('address %j shows the submit address %j and resets the last check', (address, submit) => {
    renderPanel(
      [onRelay('v', 'video', { connectionStatus: 'error', connectionMessage: 'failed' })],
      preferences({ video: ['v'] }),
    );
    fireEvent.click(screen.getAllByTestId(TEST_IDS.modelSettingsCategory)[2]);
    expand('v');
    fireEvent.change(inRow('v', TEST_IDS.modelSettingsRelayBaseUrl), { target: { value: address } });
    const line = within(rowOf('v')).queryByTestId(TEST_IDS.modelSettingsRelaySubmitAddress);
    expect(line?.textContent ?? null).toBe(submit && `实际提交：${submit}`);
    expect(modelNamed('v').connectionStatus).toBe('idle');
    expect(modelNamed('v').connectionMessage).toBeUndefined();
  });
});
