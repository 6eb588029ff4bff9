// Own relays: their protocols, the validation of relay addresses and the stored per-model relay settings.
import { isDesktopShell } from '../shell';
import type { ModelDefinition, RelayProtocolId } from './catalog';
import { localStore, readStored, writeStored } from './storage';

export interface RelayProtocolInfo {
  id: RelayProtocolId;
  label: string;
  modelPlaceholder: string;
  hint: string;
  submitPath: string;
  /** Path endings a user may paste that are cut off to get the base address. */
  removablePathSuffixes: readonly string[];
}

/** In display order; only video models offer a choice, every other model uses `openai-v1`. */
export const relayProtocols: readonly RelayProtocolInfo[] = [
  {
    id: 'openai-v1',
    label: 'OpenAI 兼容 /v1',
    modelPlaceholder: '填写该线路实际使用的模型 ID',
    hint: '适用于 OpenAI 兼容、自建服务和大多数私有部署。',
    submitPath: '/v1/videos/generations',
    removablePathSuffixes: ['/v1/videos/generations', '/v1/images/generations', '/v1/chat/completions', '/v1'],
  },
  {
    id: 'zizi-v8',
    label: 'ZiZi 视频 /v8',
    modelPlaceholder: '例如 doubao-seedance-2-优惠版-720p',
    hint: '适用于 ZiZi 的异步视频任务协议。',
    submitPath: '/v8/videos/generations',
    removablePathSuffixes: ['/v8/videos/generations', '/v8'],
  },
  {
    id: 'wetoken-seedance-v3',
    label: 'WeToken Seedance /api/v3',
    modelPlaceholder: '例如 doubao-seedance-2-0',
    hint: '适用于 WeToken Seedance 原生多模态任务协议。',
    submitPath: '/api/v3/contents/generations/tasks',
    removablePathSuffixes: ['/api/v3/contents/generations/tasks', '/api/v3'],
  },
];

export const RELAY_MESSAGES = {
  malformedAddress: '自有中转地址格式不正确，请填写完整的 https:// 地址。',
  httpsOnly: '自有中转仅支持 HTTPS；本机调试可使用 localhost。',
  missingAddress: '当前模型已启用自有中转，请先填写中转地址。',
  missingKey: '当前模型已启用自有中转，请先填写 API Key。',
} as const;

export function normalizeRelayProtocol(id: unknown): RelayProtocolId {
  return relayProtocols.some((p) => p.id === id) ? (id as RelayProtocolId) : 'openai-v1';
}

export function relayProtocolInfo(id: unknown): RelayProtocolInfo {
  const normalized = normalizeRelayProtocol(id);
  return relayProtocols.find((p) => p.id === normalized)!;
}

const LOOPBACK_HOSTS = new Set(['127.0.0.1', 'localhost']);

export const isLoopbackHost = (host: string): boolean => LOOPBACK_HOSTS.has(host);

const stripTrailingSlashes = (text: string) => text.replace(/\/+$/, '');
const ABSOLUTE_ADDRESS = /^[a-z][a-z0-9+.-]*:\/\//i;

/**
 * The base address requests are joined to: the user may paste a host, a protocol root or a full submit
 * address. Empty input gives ''; a malformed or plain-http remote address throws.
 */
export function normalizeRelayBaseUrl(address: string, protocol: RelayProtocolId = 'openai-v1'): string {
  const trimmed = stripTrailingSlashes(String(address ?? '').trim());
  if (!trimmed) return '';
  // "localhost:8080/v1" would parse with "localhost:" as its scheme: an absolute address has "//"
  if (!ABSOLUTE_ADDRESS.test(trimmed)) throw new Error(RELAY_MESSAGES.malformedAddress);
  let url: URL;
  try {
    url = new URL(trimmed);
  } catch {
    throw new Error(RELAY_MESSAGES.malformedAddress);
  }
  const secure = url.protocol === 'https:' || (url.protocol === 'http:' && isLoopbackHost(url.hostname));
  if (!secure) throw new Error(RELAY_MESSAGES.httpsOnly);

  let path = stripTrailingSlashes(url.pathname);
  const lowerPath = path.toLowerCase();
  const suffix = [...relayProtocolInfo(protocol).removablePathSuffixes]
    .sort((a, b) => b.length - a.length)
    .find((candidate) => lowerPath.endsWith(candidate.toLowerCase()));
  if (suffix) path = stripTrailingSlashes(path.slice(0, path.length - suffix.length));

  url.pathname = path || '/';
  url.search = '';
  url.hash = '';
  return stripTrailingSlashes(url.toString());
}

/** The protocol's submit address on this relay, or '' without an address. */
export function relaySubmitAddress(address: string, protocol: RelayProtocolId): string {
  const base = normalizeRelayBaseUrl(address, protocol);
  return base ? base + relayProtocolInfo(protocol).submitPath : '';
}

/** Local storage key (outside the per-account namespace; desktop only). Keys are never part of it. */
export const RELAY_SETTINGS_STORAGE_KEY = 'zelkai.desktop-model-relays.v1';

export interface OwnRelaySettings {
  enabled: boolean;
  endpoint: string;
  protocol: RelayProtocolId;
  modelId: string;
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** Overlays the stored relay settings on the model list (desktop only). */
export function applyStoredRelaySettings(models: readonly ModelDefinition[]): readonly ModelDefinition[] {
  if (!isDesktopShell()) return models;
  const text = readStored(localStore(), RELAY_SETTINGS_STORAGE_KEY);
  let stored: unknown = {};
  if (text !== null) {
    try {
      stored = JSON.parse(text);
    } catch {
      return models;
    }
  }
  if (!isObject(stored)) return models;
  return models.map((model) => {
    const entry = Object.hasOwn(stored, model.id) ? stored[model.id] : undefined;
    if (!isObject(entry)) return model;
    return {
      ...model,
      customRelayEnabled: entry.enabled === true,
      apiEndpoint: typeof entry.endpoint === 'string' ? entry.endpoint : '',
      customRelayProtocol: normalizeRelayProtocol(entry.protocol),
      customRelayModelId: typeof entry.modelId === 'string' ? entry.modelId : '',
    };
  });
}

/** Stores every model's relay settings (desktop only); the relay key is deliberately not among them. */
export function saveRelaySettings(models: readonly ModelDefinition[]): void {
  if (!isDesktopShell()) return;
  const entries: Record<string, OwnRelaySettings> = {};
  for (const model of models) {
    entries[model.id] = {
      enabled: model.customRelayEnabled === true,
      endpoint: (model.apiEndpoint ?? '').trim(),
      protocol: normalizeRelayProtocol(model.customRelayProtocol),
      modelId: (model.customRelayModelId ?? '').trim(),
    };
  }
  writeStored(localStore(), RELAY_SETTINGS_STORAGE_KEY, JSON.stringify(entries));
}
