import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { registerThroughCard, signInThroughCard } from '../harness/account';
import { launchBrowserApp, type BrowserApp } from '../harness/browser';
import { startLocalCloud, type LocalCloud } from '../harness/localcloud';

const ACCOUNT = 'Writer@Example.com';
const TOKEN_KEY = 'zelk_ai_studio_cloud_token';

describe('cloud account in a browser page', () => {
  let cloud: LocalCloud;
  let app: BrowserApp;
  beforeAll(async () => {
    cloud = await startLocalCloud();
    app = await launchBrowserApp({ cloud });
  });
  afterAll(async () => {
    await app?.close();
    await cloud?.stop();
  });

  const signOutFromPanel = async () => {
    const { page } = app;
    await page.getByTestId('account-balance-button').click();
    await page.getByTestId('account-panel').getByRole('button', { name: '退出登录' }).click();
    await page.getByTestId('account-sign-in-card').waitFor();
  };

  it('registers, reaches the workspace with the granted stars, signs out and back in', async () => {
    const { page } = app;
    await page.getByTestId('account-sign-in-card').waitFor();
    await registerThroughCard(page, ACCOUNT, 'first-pass');
    // the workspace loads after the account bar shows
    await page.getByTestId('app-root').waitFor();
    expect(await page.getByTestId('app-root').count()).toBe(1);
    expect(await page.getByTestId('account-balance-button').textContent()).toContain('1000');
    await signOutFromPanel();
    expect(await page.evaluate((key) => localStorage.getItem(key), TOKEN_KEY)).toBeNull();
    expect(await page.getByPlaceholder('手机号或邮箱').inputValue()).toBe(ACCOUNT);

    await page.getByPlaceholder('密码', { exact: true }).fill('wrong-pass');
    await page.getByRole('button', { name: '登录并进入画布' }).click();
    await page.getByRole('alert').filter({ hasText: '账号或密码不正确' }).waitFor();
    await signInThroughCard(page, ACCOUNT, 'first-pass');
    await page.reload();
    await page.getByTestId('account-bar').waitFor();
  });

  it('resets a forgotten password with the code the administrator issues', async () => {
    const { page } = app;
    await signOutFromPanel();
    await page.getByText('忘记密码').click();
    // the reload emptied the form: the account field starts blank
    await page.getByPlaceholder('手机号或邮箱').fill(ACCOUNT);
    await page.getByRole('button', { name: '提交找回申请' }).click();
    await page.getByText('申请已提交。请联系 ZelkAI 管理员获取 8 位一次性重置码，15 分钟内有效。').waitFor();
    const code = await cloud.resetCode(ACCOUNT);
    await page.getByPlaceholder('8 位一次性重置码').fill('0000000');
    await page.getByPlaceholder('新密码（至少 6 位）').fill('second-pass');
    await page.getByPlaceholder('再次输入新密码').fill('second-pass');
    await page.getByRole('button', { name: '确认重置密码' }).click();
    await page.getByRole('alert').filter({ hasText: '请输入 8 位重置码' }).waitFor();
    await page.getByPlaceholder('8 位一次性重置码').fill(code);
    await page.getByRole('button', { name: '确认重置密码' }).click();
    await page.getByText('密码已重置，所有旧登录已失效。请用新密码登录。').waitFor();
    await signInThroughCard(page, ACCOUNT, 'second-pass');
  });

  it('changes the password; the old login is refused afterwards', async () => {
    const { page } = app;
    const oldToken = await page.evaluate((key) => localStorage.getItem(key), TOKEN_KEY);
    expect(oldToken).toBeTruthy();
    await page.getByTestId('account-balance-button').click();
    const panel = page.getByTestId('account-panel');
    await panel.getByPlaceholder('当前密码').fill('second-pass');
    await panel.getByPlaceholder('新密码（至少 6 位）').fill('second-pass');
    await panel.getByPlaceholder('再次输入新密码').fill('second-pass');
    await panel.getByRole('button', { name: '修改密码' }).click();
    await panel.getByRole('alert').filter({ hasText: '新密码不能与原密码相同' }).waitFor();
    await panel.getByPlaceholder('新密码（至少 6 位）').fill('third-pass');
    await panel.getByPlaceholder('再次输入新密码').fill('third-pass');
    await panel.getByRole('button', { name: '修改密码' }).click();
    await page.getByText('密码已修改，所有旧登录已失效。请重新登录。').waitFor();
    expect(await page.evaluate((key) => localStorage.getItem(key), TOKEN_KEY)).toBeNull();
    expect((await cloud.call('/api/auth/me', { token: oldToken! })).status).toBe(401);
    await signInThroughCard(page, ACCOUNT, 'third-pass');
  });

  it('keeps the workspace behind the recovery dialog when the login is revoked, and recovers with a new login', async () => {
    const { page } = app;
    const workspace = await page.getByTestId('app-root').elementHandle();
    await cloud.control('tokens/revoke', { account: ACCOUNT });
    // a balance refresh is an ordinary cloud call: its 401 meets a session check that fails too
    await page.getByTestId('account-balance-button').click();
    const dialog = page.getByTestId('account-recovery-dialog');
    await dialog
      .getByText('账户验证暂时未通过。画布和登录信息仍保留，请稍后重试；刚才的任务未提交，也不会扣点。')
      .waitFor();
    expect(await dialog.getByPlaceholder('手机号或邮箱').inputValue()).toBe(ACCOUNT);
    expect(await page.evaluate((key) => localStorage.getItem(key), TOKEN_KEY)).toBeTruthy();
    await dialog.getByPlaceholder('密码').fill('third-pass');
    await dialog.getByPlaceholder('密码').press('Enter');
    await dialog.waitFor({ state: 'detached' });
    // the same workspace element: the canvas was never unmounted
    expect(await workspace!.evaluate((node) => node.isConnected)).toBe(true);
  });
});
