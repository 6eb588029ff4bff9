import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { accountScopedKey, registerThroughCard } from '../harness/account';
import { launchBrowserApp, type BrowserApp } from '../harness/browser';
import { startLocalCloud, type LocalCloud } from '../harness/localcloud';

/** The settings sidebar opens with a downward drag of the logo. */
async function openSettingsSidebar(page: Page): Promise<void> {
  const logo = await page.getByTestId('logo-gesture-button').boundingBox();
  if (!logo) throw new Error('the logo is not drawn');
  const x = logo.x + logo.width / 2;
  const y = logo.y + logo.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x, y + 20, { steps: 4 });
  await page.mouse.move(x, y + 50, { steps: 4 });
  await page.mouse.up();
  await page.getByTestId('settings-sidebar').waitFor();
}

async function openLogsFromAccountMenu(page: Page): Promise<void> {
  await page.getByTestId('rail-account').click();
  await page.getByTestId('zelk-menu').getByText('运行日志').click();
}

describe('interface foundation in a browser page', () => {
  let cloud: LocalCloud;
  let app: BrowserApp;
  beforeAll(async () => {
    cloud = await startLocalCloud();
    app = await launchBrowserApp({ cloud });
    // the workspace opens only for a signed-in account
    await registerThroughCard(app.page, '13800138000', 'foundation-pass');
  });
  afterAll(async () => {
    await app?.close();
    await cloud?.stop();
  });

  it('boots in Chinese, switches to English, and keeps the choice over a reload', async () => {
    const { page } = app;
    await page.getByText('Zelk 一下吧！').waitFor();
    await openSettingsSidebar(page);
    await page.getByTitle('界面语言').click();
    await page.getByRole('option', { name: 'English' }).click();
    await page.getByText('Zelk it!').waitFor();
    expect(await page.getByTitle('Interface Language').textContent()).toContain('English');
    // the transparent layer behind the sidebar closes it
    await page.getByTestId('settings-sidebar-backdrop').click({ position: { x: 900, y: 400 } });
    await page.getByTestId('settings-sidebar').waitFor({ state: 'detached' });
    await page.reload();
    await page.getByText('Zelk it!').waitFor();
    const langKey = await accountScopedKey(page, 'lang');
    expect(await page.evaluate((key) => localStorage.getItem(key), langKey)).toBe('en');
  });

  it('shows a console error in the log viewer', async () => {
    const { page } = app;
    await page.evaluate(() => console.error('e2e console failure', { step: 2 }));
    await openLogsFromAccountMenu(page);
    const modal = page.getByTestId('runtime-logs-modal');
    await modal.waitFor();
    const entry = modal.getByTestId('runtime-log-entry').filter({ hasText: 'e2e console failure' });
    await entry.waitFor();
    expect(await entry.getAttribute('data-log-level')).toBe('error');
    expect(await entry.textContent()).toContain('console');
    expect(await modal.textContent()).toContain('最近错误：e2e console failure');
    await modal.getByText('复制日志').click();
    await page.getByTestId('toast').filter({ hasText: '预览模式下请导出诊断文件' }).waitFor();
    await page.getByTestId('runtime-logs-backdrop').click({ position: { x: 5, y: 5 } });
    await modal.waitFor({ state: 'detached' });
  });

  it('turns an uncaught error into a notice card and keeps working', async () => {
    const { page } = app;
    await page.evaluate(() => {
      setTimeout(() => {
        throw new Error('e2e uncaught failure');
      }, 0);
    });
    const notice = page.getByTestId('runtime-notice');
    await notice.waitFor();
    expect(await notice.textContent()).toContain('e2e uncaught failure');
    expect(await notice.textContent()).toContain('运行时错误');
    await notice.getByText('知道了').click();
    await notice.waitFor({ state: 'detached' });
    // the page still answers: the language can be switched back
    await openSettingsSidebar(page);
    await page.getByTitle('Interface Language').click();
    await page.getByRole('option', { name: '中文' }).click();
    await page.getByText('Zelk 一下吧！').waitFor();
    // the log key keeps the namespace of the page's start: the account's since the reload
    const logsKey = await accountScopedKey(page, 'app_logs');
    const logged = await page.evaluate((key) => localStorage.getItem(key) ?? '', logsKey);
    expect(logged).toContain('Unhandled window error');
  });
});
