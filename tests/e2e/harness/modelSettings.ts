// Drives the model settings in the settings sidebar as a user does.
import type { DesktopApp } from './desktop';
import { waitFor } from './processes';
import { clickWhenSteady } from './steady';

export const modelSettingsRow = (modelId: string) => `[data-testid="model-settings-row"][data-model-id="${modelId}"]`;

export const presentIn = (app: DesktopApp, selector: string) =>
  waitFor(
    async () =>
      (await app.driver.execute<boolean>('return document.querySelector(arguments[0]) !== null', [selector]))
        ? true
        : undefined,
    selector,
  );

/** The settings sidebar opens with a downward drag of the logo. */
export async function openModelSettings(app: DesktopApp): Promise<void> {
  const logo = await app.driver.execute<{ x: number; y: number }>(
    `const box = document.querySelector('[data-testid="logo-gesture-button"]').getBoundingClientRect();
     return { x: box.left + box.width / 2, y: box.top + box.height / 2 };`,
  );
  await app.driver.pointerDrag(logo, { x: logo.x, y: logo.y + 60 }, { steps: 8 });
  await presentIn(app, '[data-testid="model-settings-panel"]');
}

/** Closes the sidebar through the transparent layer right of it. */
export async function closeModelSettings(app: DesktopApp): Promise<void> {
  await app.driver.execute(
    'document.querySelector(\'[data-testid="settings-sidebar-backdrop"]\').dispatchEvent(new MouseEvent("click", { bubbles: true })); return null;',
  );
  await waitFor(
    async () =>
      (await app.driver.execute<boolean>(
        'return document.querySelector(\'[data-testid="settings-sidebar"]\') === null',
      ))
        ? true
        : undefined,
    'the settings sidebar to close',
  );
}

/**
 * Switches on the own relay in a model's expanded row. The row's cloud routes load from the account
 * service and push the relay block down when they come, so the switch is pressed once they are in,
 * as a user presses it once the row has stopped changing.
 */
export async function switchOnOwnRelay(app: DesktopApp, modelId: string): Promise<void> {
  const row = modelSettingsRow(modelId);
  await waitFor(
    async () =>
      (await app.driver.execute<boolean>(
        `const row = document.querySelector(arguments[0]);
         const refresh = row?.querySelector('[data-testid="official-channel-refresh"]');
         return !!row?.querySelector('[data-testid="model-settings-relay-switch"]') && (!refresh || !refresh.disabled);`,
        [row],
      ))
        ? true
        : undefined,
    `the cloud routes of ${modelId} loaded`,
  );
  await clickWhenSteady(app, `${row} [data-testid="model-settings-relay-switch"]`);
  await presentIn(app, `${row} [data-testid="model-settings-relay-base-url"]`);
}

/** Switches on the own relay of a model of `category` and types its address and key. */
export async function giveModelARelay(
  app: DesktopApp,
  category: string,
  modelId: string,
  relay: { baseUrl: string; key: string },
): Promise<void> {
  await openModelSettings(app);
  await clickWhenSteady(app, `[data-testid="model-settings-category"][data-category="${category}"]`);
  const row = modelSettingsRow(modelId);
  await presentIn(app, row);
  await clickWhenSteady(app, `${row} [data-testid="model-settings-expand"]`);
  await switchOnOwnRelay(app, modelId);
  await app.driver.type(`${row} [data-testid="model-settings-relay-base-url"]`, relay.baseUrl);
  await app.driver.type(`${row} [data-testid="model-settings-relay-api-key"]`, relay.key);
  await closeModelSettings(app);
}
