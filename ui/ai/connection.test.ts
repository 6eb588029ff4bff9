import { afterEach, describe, expect, it } from 'vitest';
import { createFakeShell, setShellBridge } from '../shell';
import { defaultModelCatalog, type ModelDefinition } from './catalog';
import { classifyEndpointHost, describeRouteLock, resolveModelConnection } from './connection';

const seedance = defaultModelCatalog.find((m) => m.id === 'seedance-2.0')!;
const relay = (patch: Partial<ModelDefinition>): ModelDefinition => ({
  ...seedance,
  customRelayEnabled: true,
  apiEndpoint: 'https://api.wetoken.ai/api/v3',
  customRelayProtocol: 'wetoken-seedance-v3',
  apiKey: ' sk-1 ',
  ...patch,
});

describe('resolveModelConnection', () => {
  afterEach(() => setShellBridge(null));

  it('sends everything to the cloud outside the desktop shell', () => {
    expect(resolveModelConnection(relay({}))).toEqual({
      apiBase: '',
      apiKey: '',
      usesCustomRelay: false,
      relayProtocol: 'openai-v1',
      requestModelId: 'doubao-seedance-2-0-260128',
    });
  });

  it('uses an enabled own relay on the desktop', () => {
    setShellBridge(createFakeShell());
    expect(resolveModelConnection(relay({ customRelayModelId: ' relay-seedance ' }))).toEqual({
      apiBase: 'https://api.wetoken.ai',
      apiKey: 'sk-1',
      usesCustomRelay: true,
      relayProtocol: 'wetoken-seedance-v3',
      requestModelId: 'relay-seedance',
    });
    expect(resolveModelConnection(relay({ customRelayModelId: '' })).requestModelId).toBe('doubao-seedance-2-0-260128');
    expect(resolveModelConnection(relay({ customRelayEnabled: false })).usesCustomRelay).toBe(false);
  });

  it.each([
    [{ apiEndpoint: '' }, '当前模型已启用自有中转，请先填写中转地址。'],
    [{ apiKey: '  ' }, '当前模型已启用自有中转，请先填写 API Key。'],
    [{ apiEndpoint: 'http://relay.example.com' }, '自有中转仅支持 HTTPS；本机调试可使用 localhost。'],
  ])('refuses an incomplete relay %o', (patch, message) => {
    setShellBridge(createFakeShell());
    expect(() => resolveModelConnection(relay(patch))).toThrow(message);
  });
});

describe('route lock', () => {
  it('of the cloud has no host, provider "unknown" and no points', () => {
    const lock = describeRouteLock({
      apiBase: '',
      apiKey: '',
      usesCustomRelay: false,
      relayProtocol: 'openai-v1',
      requestModelId: 'm',
    });
    expect(lock).toEqual({
      routeMode: 'official',
      provider: 'unknown',
      endpointHost: '',
      relayProtocol: 'openai-v1',
      providerRequestModel: 'm',
      fallbackAllowed: true,
    });
  });

  it('of an own relay records the lower-case host and 0 points', () => {
    const lock = describeRouteLock({
      apiBase: 'https://Relay.ZIZI.ai/base',
      apiKey: 'sk',
      usesCustomRelay: true,
      relayProtocol: 'zizi-v8',
      requestModelId: 'x',
    });
    expect(lock).toEqual({
      routeMode: 'custom',
      provider: 'zizi',
      endpointHost: 'relay.zizi.ai',
      relayProtocol: 'zizi-v8',
      providerRequestModel: 'x',
      fallbackAllowed: false,
      pointsCharged: 0,
    });
    expect(JSON.stringify(lock)).not.toContain('sk');
  });

  it.each([
    ['wetoken.ai', 'wetoken'],
    ['API.WeToken.ai', 'wetoken'],
    ['notwetoken.ai', 'notwetoken.ai'],
    ['zizi.ai', 'zizi'],
    ['api.zelkai.com', 'zelkai'],
    ['cdn.zelkai.com', 'zelkai'],
    ['127.0.0.1', 'local'],
    ['localhost', 'local'],
    ['relay.example.com', 'relay.example.com'],
    ['', 'unknown'],
  ])('classifies %s as %s', (host, label) => {
    expect(classifyEndpointHost(host)).toBe(label);
  });
});
