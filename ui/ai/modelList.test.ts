import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createFakeShell, setShellBridge } from '../shell';
import { setSessionModelApiKey } from './modelApiKeys';
import { loadStartupModelList } from './modelList';
import { MODEL_ORDER_STORAGE_KEY } from './modelOrder';
import { RELAY_SETTINGS_STORAGE_KEY } from './relays';

describe('loadStartupModelList', () => {
  beforeEach(() => {
    localStorage.clear();
    sessionStorage.clear();
  });
  afterEach(() => setShellBridge(null));

  it('orders the catalogue, overlays relay settings and fills session keys', () => {
    setShellBridge(createFakeShell());
    localStorage.setItem(MODEL_ORDER_STORAGE_KEY, JSON.stringify({ music: ['suno-5.5'] }));
    localStorage.setItem(
      RELAY_SETTINGS_STORAGE_KEY,
      JSON.stringify({
        'suno-5.5': { enabled: true, endpoint: 'https://r.example.com', protocol: 'openai-v1', modelId: 'm' },
      }),
    );
    setSessionModelApiKey('suno-5.5', 'sk-session');
    const list = loadStartupModelList();
    expect(list).toHaveLength(51);
    const music = list.filter((m) => m.category === 'music');
    expect(music[0]).toMatchObject({
      id: 'suno-5.5',
      customRelayEnabled: true,
      apiEndpoint: 'https://r.example.com',
      apiKey: 'sk-session',
    });
    expect(list.filter((m) => m.apiKey)).toHaveLength(1);
  });
});
