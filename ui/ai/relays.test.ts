import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createFakeShell, setShellBridge } from '../shell';
import { defaultModelCatalog, type ModelDefinition, type RelayProtocolId } from './catalog';
import {
  applyStoredRelaySettings,
  normalizeRelayBaseUrl,
  normalizeRelayProtocol,
  RELAY_SETTINGS_STORAGE_KEY,
  relayProtocolInfo,
  relayProtocols,
  relaySubmitAddress,
  saveRelaySettings,
} from './relays';

const MALFORMED = '自有中转地址格式不正确，请填写完整的 https:// 地址。';
const HTTPS_ONLY = '自有中转仅支持 HTTPS；本机调试可使用 localhost。';

describe('normalizeRelayBaseUrl', () => {
  it.each<[string, RelayProtocolId, string]>([
    ['  ', 'openai-v1', ''],
    ['https://relay.example.com/', 'openai-v1', 'https://relay.example.com'],
    ['https://relay.example.com/v1/chat/completions?key=1#x', 'openai-v1', 'https://relay.example.com'],
    ['https://relay.example.com/v1/videos/generations/', 'openai-v1', 'https://relay.example.com'],
    ['https://relay.example.com/proxy/v1', 'openai-v1', 'https://relay.example.com/proxy'],
    ['https://relay.example.com/API/V3', 'wetoken-seedance-v3', 'https://relay.example.com'],
    [
      'https://relay.example.com/x/api/v3/contents/generations/tasks',
      'wetoken-seedance-v3',
      'https://relay.example.com/x',
    ],
    ['https://relay.example.com/v8/videos/generations', 'zizi-v8', 'https://relay.example.com'],
    // Another protocol's suffix stays: it is part of this relay's base.
    ['https://relay.example.com/v1', 'zizi-v8', 'https://relay.example.com/v1'],
    ['http://127.0.0.1:8787/v1', 'openai-v1', 'http://127.0.0.1:8787'],
    ['http://localhost', 'openai-v1', 'http://localhost'],
    ['HTTPS://Relay.Example.com/V1', 'openai-v1', 'https://relay.example.com'],
    ['http://localhost:8080/v1', 'openai-v1', 'http://localhost:8080'],
  ])('%s (%s) → %s', (address, protocol, expected) => {
    expect(normalizeRelayBaseUrl(address, protocol)).toBe(expected);
  });

  it.each([
    ['relay.example.com/v1', MALFORMED],
    ['https://', MALFORMED],
    ['http://relay.example.com', HTTPS_ONLY],
    ['http://127.0.0.2:8080', HTTPS_ONLY],
    ['ftp://relay.example.com', HTTPS_ONLY],
    ['localhost:8080', MALFORMED],
    ['localhost:8080/v1', MALFORMED],
    ['127.0.0.1:8787', MALFORMED],
    ['https:relay.example.com', MALFORMED],
    ['https:/relay.example.com', MALFORMED],
    ['mailto:relay@example.com', MALFORMED],
    ['HTTP://relay.example.com', HTTPS_ONLY],
  ])('refuses %s', (address, message) => {
    expect(() => normalizeRelayBaseUrl(address)).toThrow(message);
  });

  it('joins the protocol submit path to the base', () => {
    expect(relaySubmitAddress('https://r.example.com/api/v3/', 'wetoken-seedance-v3')).toBe(
      'https://r.example.com/api/v3/contents/generations/tasks',
    );
    expect(relaySubmitAddress('', 'zizi-v8')).toBe('');
  });

  it('falls back to openai-v1 for unknown protocols', () => {
    expect(relayProtocols.map((p) => p.id)).toEqual(['openai-v1', 'zizi-v8', 'wetoken-seedance-v3']);
    expect(normalizeRelayProtocol('zizi-v8')).toBe('zizi-v8');
    expect(normalizeRelayProtocol('v9')).toBe('openai-v1');
    expect(relayProtocolInfo(undefined).label).toBe('OpenAI 兼容 /v1');
  });
});

describe('stored relay settings', () => {
  const configured: ModelDefinition = {
    ...defaultModelCatalog.find((m) => m.id === 'seedance-2.0')!,
    customRelayEnabled: true,
    apiEndpoint: ' https://relay.example.com ',
    customRelayProtocol: 'zizi-v8',
    customRelayModelId: ' seedance-relay ',
    apiKey: 'sk-secret',
  };

  beforeEach(() => localStorage.clear());
  afterEach(() => setShellBridge(null));

  it('are neither stored nor applied outside the desktop shell', () => {
    saveRelaySettings([configured]);
    expect(localStorage.getItem(RELAY_SETTINGS_STORAGE_KEY)).toBeNull();
    localStorage.setItem(RELAY_SETTINGS_STORAGE_KEY, JSON.stringify({ 'kimi-k3': { enabled: true } }));
    expect(applyStoredRelaySettings(defaultModelCatalog)).toBe(defaultModelCatalog);
  });

  it('round-trip on the desktop without the key', () => {
    setShellBridge(createFakeShell());
    saveRelaySettings([configured]);
    const text = localStorage.getItem(RELAY_SETTINGS_STORAGE_KEY)!;
    expect(text).not.toContain('sk-secret');
    expect(JSON.parse(text)).toEqual({
      'seedance-2.0': {
        enabled: true,
        endpoint: 'https://relay.example.com',
        protocol: 'zizi-v8',
        modelId: 'seedance-relay',
      },
    });
    const [restored] = applyStoredRelaySettings([{ ...configured, customRelayEnabled: false, apiKey: '' }]);
    expect(restored).toMatchObject({
      customRelayEnabled: true,
      apiEndpoint: 'https://relay.example.com',
      customRelayProtocol: 'zizi-v8',
      customRelayModelId: 'seedance-relay',
      apiKey: '',
    });
  });

  it('tolerate corrupt storage and odd entries', () => {
    setShellBridge(createFakeShell());
    localStorage.setItem(RELAY_SETTINGS_STORAGE_KEY, '{broken');
    expect(applyStoredRelaySettings(defaultModelCatalog)).toBe(defaultModelCatalog);
    localStorage.setItem(
      RELAY_SETTINGS_STORAGE_KEY,
      JSON.stringify({ 'kimi-k3': { enabled: 'yes', endpoint: 5, protocol: 'nope', modelId: null }, 'glm-5': 'x' }),
    );
    const applied = applyStoredRelaySettings(defaultModelCatalog);
    expect(applied.find((m) => m.id === 'kimi-k3')).toMatchObject({
      customRelayEnabled: false,
      apiEndpoint: '',
      customRelayProtocol: 'openai-v1',
      customRelayModelId: '',
    });
    expect(applied.find((m) => m.id === 'glm-5')).toBe(defaultModelCatalog.find((m) => m.id === 'glm-5'));
  });
});
