import { describe, expect, it } from 'vitest';
import type { DesktopApp } from '../harness/desktop';
import {
  closeModelSettings,
  modelSettingsRow as rowOf,
  openModelSettings,
  presentIn as present,
  switchOnOwnRelay,
} from '../harness/modelSettings';
import { waitFor } from '../harness/processes';
import { waitForWorkspace } from '../harness/workspace';
import { cloudPortFreeFor, useDesktopSuite } from '../harness/suite';

const cloudPortFree = await cloudPortFreeFor('model settings test');

const ACCOUNT = 'models@example.com';
const PASSWORD = 'models-pass';
const RELAY = 'http://127.0.0.1:8787/relay';
const RELAY_KEY = 'zelk-local-relay';
const CLOUD_MODEL = 'gpt-image-2';

const textOf = (app: DesktopApp, selector: string) =>
  app.driver.execute<string | null>('return document.querySelector(arguments[0])?.textContent ?? null', [selector]);

const valueOf = (app: DesktopApp, selector: string) =>
  app.driver.execute<string | null>('return document.querySelector(arguments[0])?.value ?? null', [selector]);

async function expand(app: DesktopApp, modelId: string, inside: string): Promise<void> {
  await present(app, rowOf(modelId));
  await app.driver.click(`${rowOf(modelId)} [data-testid="model-settings-expand"]`);
  await present(app, `${rowOf(modelId)} ${inside}`);
}

async function chosenRouteCaption(app: DesktopApp, modelId: string): Promise<string | null> {
  return textOf(
    app,
    `${rowOf(modelId)} [data-testid="official-channel-route"][aria-pressed="true"] [data-testid="official-channel-route-caption"]`,
  );
}

describe.skipIf(!cloudPortFree)('model settings in the settings sidebar of the desktop host', () => {
  const suite = useDesktopSuite({
    account: { account: ACCOUNT, password: PASSWORD },
    keyring: true,
    dataFolder: 'models-data',
  });

  it('keeps an own relay key in the keyring over a restart, verifies it, and keeps a pinned cloud route', async () => {
    const { app: first } = await suite.launchSignedIn();
    await openModelSettings(first);

    // the first text model gets its own relay
    const textModel = await first.driver.execute<string>(
      'return document.querySelector(\'[data-testid="model-settings-row"]\').dataset.modelId',
    );
    await expand(first, textModel, '[data-testid="model-settings-relay-switch"]');
    await switchOnOwnRelay(first, textModel);
    await first.driver.type(`${rowOf(textModel)} [data-testid="model-settings-relay-base-url"]`, RELAY);
    await first.driver.type(`${rowOf(textModel)} [data-testid="model-settings-relay-api-key"]`, RELAY_KEY);
    await first.driver.click(`${rowOf(textModel)} [data-testid="model-settings-keychain-save"]`);
    await waitFor(
      async () => ((await textOf(first, '[data-testid="toast"]')) === '已保存到系统钥匙串' ? true : undefined),
      'the keychain save toast',
    );
    // the relay settings reach local storage after the typing pause
    await waitFor(
      async () =>
        (await first.driver.execute<boolean>(
          'return Object.keys(localStorage).some((key) => (localStorage.getItem(key) ?? "").includes(arguments[0]))',
          [RELAY],
        ))
          ? true
          : undefined,
      'the relay settings in local storage',
    );
    await closeModelSettings(first);
    await first.close();

    // the session token stayed in the keyring too: the second run opens signed in
    const second = await suite.launch();
    await waitForWorkspace(second);
    await openModelSettings(second);
    const keyField = `${rowOf(textModel)} [data-testid="model-settings-relay-api-key"]`;
    await expand(second, textModel, '[data-testid="model-settings-relay-api-key"]');
    expect(await valueOf(second, `${rowOf(textModel)} [data-testid="model-settings-relay-base-url"]`)).toBe(RELAY);
    // a new run starts without the session copy: the key comes back from the keyring
    expect(await valueOf(second, keyField)).toBe('');
    await second.driver.click(`${rowOf(textModel)} [data-testid="model-settings-keychain-load"]`);
    await waitFor(
      async () => ((await valueOf(second, keyField)) === RELAY_KEY ? true : undefined),
      'the key read back',
    );

    await second.driver.click(`${rowOf(textModel)} [data-testid="model-settings-test-model"]`);
    await waitFor(async () => {
      const message = await textOf(second, `${rowOf(textModel)} [data-testid="model-settings-connection-message"]`);
      return message?.includes('自有中转文字测试通过') ? true : undefined;
    }, 'the relay text check');

    // a cloud model's second route, pinned, is still chosen when the settings open again
    await second.driver.click('[data-testid="model-settings-category"][data-category="image"]');
    await expand(second, CLOUD_MODEL, '[data-testid="official-channel-route"]');
    await waitFor(
      async () =>
        (await second.driver.execute<true | null>(
          `const captions = [...document.querySelectorAll(arguments[0])].map((each) => each.textContent);
           return captions.includes('线路二') ? true : undefined;`,
          [`${rowOf(CLOUD_MODEL)} [data-testid="official-channel-route-caption"]`],
        )) ?? undefined,
      'the second route',
    );
    await second.driver.execute(
      `const route = [...document.querySelectorAll(arguments[0])].find((each) => each.textContent.includes('线路二'));
       route.click();
       return null;`,
      [`${rowOf(CLOUD_MODEL)} [data-testid="official-channel-route"]`],
    );
    await waitFor(
      async () => ((await chosenRouteCaption(second, CLOUD_MODEL)) === '线路二' ? true : undefined),
      'the second route chosen',
    );
    await closeModelSettings(second);
    await openModelSettings(second);
    await second.driver.click('[data-testid="model-settings-category"][data-category="image"]');
    await expand(second, CLOUD_MODEL, '[data-testid="official-channel-route"]');
    await waitFor(
      async () => ((await chosenRouteCaption(second, CLOUD_MODEL)) === '线路二' ? true : undefined),
      'the second route still chosen',
    );
  }, 180_000);
});
