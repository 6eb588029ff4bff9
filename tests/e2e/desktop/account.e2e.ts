import { describe, expect, it } from 'vitest';
import { signInOnDesktop, waitForTestId } from '../harness/account';
import { cloudPortFreeFor, useDesktopSuite } from '../harness/suite';

const cloudPortFree = await cloudPortFreeFor('desktop account test');

const ACCOUNT = 'desk@example.com';
const PASSWORD = 'desk-pass';
const TOKEN_KEY = 'zelk_ai_studio_cloud_token';

describe.skipIf(!cloudPortFree)('cloud session on the desktop', () => {
  const suite = useDesktopSuite({
    account: { account: ACCOUNT, password: PASSWORD },
    keyring: true,
    dataFolder: 'account-data',
  });

  it('keeps the signed-in session in the keychain across a restart, never in local storage', async () => {
    const first = await suite.launch();
    try {
      await signInOnDesktop(first, ACCOUNT, PASSWORD);
      const stored = await first.invoke('get_cloud_session_token');
      expect(stored.ok).toBe(true);
      expect(stored.value).toMatch(/^[0-9a-f]{32,}$/);
      expect(await first.driver.execute(`return localStorage.getItem("${TOKEN_KEY}")`)).toBeNull();
    } finally {
      await first.close();
    }

    const second = await suite.launch();
    try {
      await waitForTestId(second, 'account-bar');
      expect(await second.driver.execute(`return localStorage.getItem("${TOKEN_KEY}")`)).toBeNull();
      const token = (await second.invoke('get_cloud_session_token')).value as string;
      expect((await suite.cloud.call('/api/auth/me', { token })).status).toBe(200);
    } finally {
      await second.close();
    }
  }, 180_000);
});
