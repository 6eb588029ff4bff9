// The connection check of one model: a real text request for text models, the cheapest probe that
// proves access for the others. A check never changes anything but the two status fields.
import { replaceSecretValues } from '../../foundation/logSecrets';
import { resolveRequestModelId, type ConnectionStatus, type ModelDefinition } from '../catalog';
import { resolveModelConnection } from '../connection';
import { chatCompletion, listProviderModels } from '../text';
import { testVideoRelay } from '../videoTask';

export const CONNECTION_TEXTS = {
  testing: '正在测试连接',
  probePrompt: '请只回复 OK',
  relayTextPassed: '自有中转文字测试通过',
  cloudTextPassed: '文字生成测试通过',
  ziziAuthPassed: 'ZiZi /v8 鉴权通过，尚未实测生成 · ',
  relayDirectoryFound: '目录可识别 · 尚未真实生成验证',
  cloudDirectoryFound: '官方目录可识别 · 尚未真实生成验证',
  notInDirectory: '目录未列出该模型 · 不代表不可用，请以画布真实生成为准',
  noDirectory: '该线路不提供模型目录 · 尚未真实生成验证',
  untestedText: '尚未验证文字请求',
  untestedMedia: '尚未真实生成验证',
} as const;

export interface ConnectionResult {
  connectionStatus: ConnectionStatus;
  connectionMessage: string;
}

const MJ_IMAGINE_ALIASES = new Set(['mj-v7', 'mj-v8.1', 'mj-niji7']);

/** Ids that stand for the model in the cloud's directory. */
export function modelDirectoryCandidates(model: Pick<ModelDefinition, 'id' | 'modelId'>): string[] {
  const requestId = resolveRequestModelId(model);
  const candidates = [requestId];
  if (MJ_IMAGINE_ALIASES.has(requestId) || MJ_IMAGINE_ALIASES.has(model.id)) candidates.push('mj_fast_imagine');
  return candidates;
}

const MISSING_DIRECTORY = [/(?<!\d)404(?!\d)/, /not[_\- ]?found/i, /models?\s*(?:接口|endpoint).*不存在/i];

/** The failure says the route has no model directory at all (rather than refusing access). */
export function isMissingModelDirectory(message: string): boolean {
  return MISSING_DIRECTORY.some((pattern) => pattern.test(message));
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** A relay or the host may echo the key back in an error text; it must not reach a message or toast. */
export const withoutKey = (message: string, apiKey: string) =>
  apiKey.trim().length >= 4 ? replaceSecretValues(message, [apiKey.trim()], '***') : message;

async function probe(model: ModelDefinition): Promise<ConnectionResult> {
  const connection = resolveModelConnection(model);
  const { apiBase, apiKey, usesCustomRelay, relayProtocol, requestModelId } = connection;
  if (model.category === 'llm') {
    await chatCompletion(apiBase, apiKey, requestModelId, [{ role: 'user', content: CONNECTION_TEXTS.probePrompt }]);
    return {
      connectionStatus: 'success',
      connectionMessage: usesCustomRelay ? CONNECTION_TEXTS.relayTextPassed : CONNECTION_TEXTS.cloudTextPassed,
    };
  }
  if (model.category === 'video' && usesCustomRelay && relayProtocol === 'zizi-v8') {
    await testVideoRelay(apiBase, apiKey, relayProtocol);
    return { connectionStatus: 'idle', connectionMessage: CONNECTION_TEXTS.ziziAuthPassed + requestModelId };
  }
  const directory = new Set((await listProviderModels(apiBase, apiKey)).map((entry) => entry.id));
  const candidates = usesCustomRelay ? [requestModelId] : modelDirectoryCandidates(model);
  if (!candidates.some((id) => directory.has(id))) {
    return { connectionStatus: 'idle', connectionMessage: CONNECTION_TEXTS.notInDirectory };
  }
  return {
    connectionStatus: 'idle',
    connectionMessage: usesCustomRelay ? CONNECTION_TEXTS.relayDirectoryFound : CONNECTION_TEXTS.cloudDirectoryFound,
  };
}

/** Never throws: a failure is the model's `error` result. */
export async function checkModelConnection(model: ModelDefinition): Promise<ConnectionResult> {
  try {
    return await probe(model);
  } catch (error) {
    const message = withoutKey(messageOf(error), model.apiKey ?? '');
    if (model.category !== 'llm' && isMissingModelDirectory(message)) {
      return { connectionStatus: 'idle', connectionMessage: CONNECTION_TEXTS.noDirectory };
    }
    return { connectionStatus: 'error', connectionMessage: message };
  }
}

/** Applies results onto the current list: only the status fields, so edits made meanwhile survive. */
export function applyConnectionResults(
  models: readonly ModelDefinition[],
  results: ReadonlyMap<string, ConnectionResult>,
): ModelDefinition[] {
  return models.map((model) => {
    const result = results.get(model.id);
    return result ? { ...model, ...result } : model;
  });
}
