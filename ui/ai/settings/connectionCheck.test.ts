// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createFakeShell, setShellBridge } from '../../shell';
import { defaultModelCatalog, type ModelDefinition } from '../catalog';
import { chatCompletion, listProviderModels } from '../text';
import { testVideoRelay } from '../videoTask';
import {
  applyConnectionResults,
  checkModelConnection,
  CONNECTION_TEXTS,
  isMissingModelDirectory,
  modelDirectoryCandidates,
} from './connectionCheck';

vi.mock('../text', () => ({ chatCompletion: vi.fn(), listProviderModels: vi.fn() }));
vi.mock('../videoTask', () => ({ testVideoRelay: vi.fn() }));

const catalogModel = (id: string) => defaultModelCatalog.find((m) => m.id === id)!;
const onRelay = (id: string, extra: Partial<ModelDefinition> = {}): ModelDefinition => ({
  ...catalogModel(id),
  customRelayEnabled: true,
  apiEndpoint: 'https://relay.test',
  apiKey: 'sk-secret-key',
  ...extra,
});

beforeEach(() => setShellBridge(createFakeShell()));
afterEach(() => {
  setShellBridge(null);
  vi.mocked(chatCompletion).mockReset();
  vi.mocked(listProviderModels).mockReset();
  vi.mocked(testVideoRelay).mockReset();
});

describe('modelDirectoryCandidates and isMissingModelDirectory', () => {
  it.each([
    ['seedance-2.0', ['doubao-seedance-2-0-260128']],
    ['mj-v8.1', ['mj-v8.1', 'mj_fast_imagine']],
    ['gpt-image-2', ['gpt-image-2']],
  ])('%s looks for %j', (id, candidates) => {
    expect(modelDirectoryCandidates(catalogModel(id))).toEqual(candidates);
  });

  it.each([
    ['获取模型列表失败：404 Not Found。', true],
    ['error code 4040', false],
    ['route NOT_FOUND', true],
    ['not-found', true],
    ['notfound', true],
    ['Models endpoint 已下线，目录不存在', true],
    ['model接口不存在', true],
    ['不存在的 models endpoint', false],
    ['401 Unauthorized', false],
  ])('%j → %s', (message, missing) => {
    expect(isMissingModelDirectory(message)).toBe(missing);
  });
});

describe('checkModelConnection', () => {
  it('sends one text request for a text model, on the relay or the cloud', async () => {
    vi.mocked(chatCompletion).mockResolvedValue('OK');
    expect(await checkModelConnection(onRelay('glm-5', { customRelayModelId: 'glm-x' }))).toEqual({
      connectionStatus: 'success',
      connectionMessage: CONNECTION_TEXTS.relayTextPassed,
    });
    expect(chatCompletion).toHaveBeenLastCalledWith('https://relay.test', 'sk-secret-key', 'glm-x', [
      { role: 'user', content: '请只回复 OK' },
    ]);
    expect((await checkModelConnection(catalogModel('glm-5'))).connectionMessage).toBe('文字生成测试通过');
    expect(chatCompletion).toHaveBeenLastCalledWith('', '', 'glm-5', expect.any(Array));
  });

  it('probes a ZiZi relay by its key only', async () => {
    vi.mocked(testVideoRelay).mockResolvedValue();
    const model = onRelay('seedance-2.0', { customRelayProtocol: 'zizi-v8', customRelayModelId: 'sd-720p' });
    expect(await checkModelConnection(model)).toEqual({
      connectionStatus: 'idle',
      connectionMessage: 'ZiZi /v8 鉴权通过，尚未实测生成 · sd-720p',
    });
    expect(listProviderModels).not.toHaveBeenCalled();
  });

  it.each<[string, ModelDefinition, string[], string]>([
    ['relay lists it', onRelay('gpt-image-2'), ['gpt-image-2'], CONNECTION_TEXTS.relayDirectoryFound],
    ['cloud lists the alias', catalogModel('mj-v7'), ['mj_fast_imagine'], CONNECTION_TEXTS.cloudDirectoryFound],
    ['relay lacks it', onRelay('gpt-image-2'), ['other'], CONNECTION_TEXTS.notInDirectory],
  ])('reads the directory: %s', async (_, model, ids, message) => {
    vi.mocked(listProviderModels).mockResolvedValue(ids.map((id) => ({ id })));
    expect(await checkModelConnection(model)).toEqual({ connectionStatus: 'idle', connectionMessage: message });
  });

  it('ends idle when the relay has no directory, but in error for a text model or another failure', async () => {
    const missing = new Error('获取模型列表失败：404 Not Found。');
    vi.mocked(listProviderModels).mockRejectedValue(missing);
    vi.mocked(chatCompletion).mockRejectedValue(missing);
    const wetoken = onRelay('seedance-2.0', { customRelayProtocol: 'wetoken-seedance-v3' });
    expect(await checkModelConnection(wetoken)).toEqual({
      connectionStatus: 'idle',
      connectionMessage: '该线路不提供模型目录 · 尚未真实生成验证',
    });
    expect(await checkModelConnection(onRelay('glm-5'))).toEqual({
      connectionStatus: 'error',
      connectionMessage: missing.message,
    });
    vi.mocked(listProviderModels).mockRejectedValue(new Error('rejected key sk-secret-key'));
    expect(await checkModelConnection(wetoken)).toEqual({
      connectionStatus: 'error',
      connectionMessage: 'rejected key ***',
    });
  });

  it('reports an incomplete relay without any request', async () => {
    expect(await checkModelConnection(onRelay('gpt-image-2', { apiEndpoint: 'relay.test' }))).toEqual({
      connectionStatus: 'error',
      connectionMessage: '自有中转地址格式不正确，请填写完整的 https:// 地址。',
    });
    expect(listProviderModels).not.toHaveBeenCalled();
  });

  it('applies only the status fields onto the current list', () => {
    const current = [{ ...onRelay('glm-5'), apiKey: 'typed meanwhile' }, catalogModel('kimi-k3')];
    const next = applyConnectionResults(
      current,
      new Map([['glm-5', { connectionStatus: 'success' as const, connectionMessage: 'ok' }]]),
    );
    expect(next[0]).toEqual({ ...current[0], connectionStatus: 'success', connectionMessage: 'ok' });
    expect(next[1]).toBe(current[1]);
  });
});
