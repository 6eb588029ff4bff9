// Sign-in card steps shared by the browser and desktop tests.
import type { Page } from 'playwright-core';
import type { DesktopApp } from './desktop';
import { waitFor } from './processes';

export async function fillSignInCard(page: Page, account: string, password: string): Promise<void> {
  const card = page.getByTestId('account-sign-in-card');
  await card.getByPlaceholder('手机号或邮箱').fill(account);
  await card.getByPlaceholder('密码', { exact: true }).fill(password);
}

/** Registers a new account through the card and waits for the workspace. */
export async function registerThroughCard(page: Page, account: string, password: string): Promise<void> {
  await page.getByText('没有账号，立即注册').click();
  await fillSignInCard(page, account, password);
  await page.getByPlaceholder('再次输入密码').fill(password);
  await page.getByRole('button', { name: '注册并进入画布' }).click();
  await page.getByTestId('account-bar').waitFor();
}

export async function signInThroughCard(page: Page, account: string, password: string): Promise<void> {
  await fillSignInCard(page, account, password);
  await page.getByRole('button', { name: '登录并进入画布' }).click();
  await page.getByTestId('account-bar').waitFor();
}

/** A namespaced local storage key of the signed-in account. */
export function accountScopedKey(page: Page, key: string): Promise<string> {
  return page.evaluate((name) => {
    const id = localStorage.getItem('zelk_ai_studio_cloud_account_id');
    return id ? `zelk_ai_studio_account_${id}_${name}` : `zelk_ai_studio_${name}`;
  }, key);
}

/** Waits until an element with the test id is in the desktop page. */
export function waitForTestId(app: DesktopApp, testId: string): Promise<true> {
  return waitFor(
    async () =>
      (await app.driver.execute<boolean>(`return !!document.querySelector('[data-testid="${testId}"]')`))
        ? true
        : undefined,
    testId,
  );
}

/** Signs in through the card of the desktop host and waits for the workspace. */
export async function signInOnDesktop(app: DesktopApp, account: string, password: string): Promise<void> {
  await waitForTestId(app, 'account-sign-in-card');
  await app.driver.type('input[autocomplete="username"]', account);
  await app.driver.type('input[type="password"]', password);
  await app.driver.click('[data-testid="account-submit"]');
  await waitForTestId(app, 'account-bar');
}
