import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchDesktopApp } from '../harness/desktop';
import { startSecretService, type SecretService } from '../harness/keyring';
import { isPortFree, startLocalCloud, type LocalCloud } from '../harness/localcloud';
import { makeTempDir, removeDir } from '../harness/processes';
import { signInOnDesktop, waitForTestId } from '../harness/account';

// The page's security policy lets the embedded interface reach the stand-in on port 8787 only.
const CLOUD_PORT = 8787;
const cloudPortFree = await isPortFree(CLOUD_PORT);
if (!cloudPortFree) console.warn(`desktop account test skipped: port ${CLOUD_PORT} is in use`);

const ACCOUNT = 'desk@example.com';
const PASSWORD = 'desk-pass';
const TOKEN_KEY = 'zelk_ai_studio_cloud_token';

describe.skipIf(!cloudPortFree)('cloud session on the desktop', () => {
  let secrets: SecretService;
  let cloud: LocalCloud;
  let dataHome: string;
  beforeAll(async () => {
    secrets = await startSecretService();
    cloud = await startLocalCloud({ port: CLOUD_PORT });
    await cloud.call('/api/auth/register', { body: { account: ACCOUNT, password: PASSWORD } });
    dataHome = await makeTempDir('account-data');
  });
  afterAll(async () => {
    await cloud?.stop();
    await secrets?.stop();
    if (dataHome) await removeDir(dataHome);
  });

  it('keeps the signed-in session in the keychain across a restart, never in local storage', async () => {
    const first = await launchDesktopApp({ dataHome, env: secrets.env });
    try {
      await signInOnDesktop(first, ACCOUNT, PASSWORD);
      const stored = await first.invoke('get_cloud_session_token');
      expect(stored.ok).toBe(true);
      expect(stored.value).toMatch(/^[0-9a-f]{32,}$/);
      expect(await first.driver.execute(`return localStorage.getItem("${TOKEN_KEY}")`)).toBeNull();
    } finally {
      await first.close();
    }

    const second = await launchDesktopApp({ dataHome, env: secrets.env });
    try {
      await waitForTestId(second, 'account-bar');
      expect(await second.driver.execute(`return localStorage.getItem("${TOKEN_KEY}")`)).toBeNull();
      const token = (await second.invoke('get_cloud_session_token')).value as string;
      expect((await cloud.call('/api/auth/me', { token })).status).toBe(200);
    } finally {
      await second.close();
    }
  });
});
