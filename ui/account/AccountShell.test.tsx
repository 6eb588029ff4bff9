import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createManualClock, setClock } from '../foundation/clock';
import { installFakeCloudFetch, jsonAnswer, type FakeCloudFetch } from '../foundation/cloud/fakeCloudFetch';
import { loadCloudSessionToken, resetCloudTokenForTests } from '../foundation/cloudToken';
import { WINDOW_EVENTS } from '../foundation/events';
import { TEST_IDS } from '../foundation/testIds';
import { createFakeShell, setShellBridge } from '../shell';
import { NOT_REMEMBERED_TEXTS, SIGN_IN_TEXTS } from './accountTexts';
import { AccountShell } from './AccountShell';
import { registerCurrentProjectSaver } from './currentProjectSave';
import { NOT_REMEMBERED_NOTE_MS } from './SignInCard';

const TOKEN_KEY = 'zelk_ai_studio_cloud_token';
const CACHE_KEY = 'zelk_ai_studio_cached_account_session';
const USER = { id: 'u1', account: 'me@example.com' };
const MINUTE = 60_000;

/** A small stateful cloud: one registered account, tokens that a password change revokes. */
function fakeAccountService(cloud: FakeCloudFetch) {
  const service = { password: 'secret1', tokens: new Set(['tok-0']), balance: 50, down: false };
  const authorized = (request: Request) => service.tokens.has((request.headers.get('authorization') ?? '').slice(7));
  const refused = () => jsonAnswer(401, { error: 'unauthorized', message: '登录已失效，请重新登录' });
  const issue = () => {
    const token = `tok-${service.tokens.size + 1}`;
    service.tokens.add(token);
    return jsonAnswer(200, { token, user: USER, starBalance: service.balance });
  };
  const guard = (handler: (request: Request) => Response | Promise<Response>) => (request: Request) =>
    service.down ? Promise.reject(new TypeError('Failed to fetch')) : handler(request);
  cloud.on(
    'GET /api/auth/me',
    guard((request) =>
      authorized(request) ? jsonAnswer(200, { user: USER, starBalance: service.balance }) : refused(),
    ),
  );
  cloud.on(
    'GET /api/stars/balance',
    guard((request) => (authorized(request) ? jsonAnswer(200, { starBalance: service.balance }) : refused())),
  );
  cloud.on('GET /api/stars/transactions', () => jsonAnswer(200, { items: [] }));
  cloud.on(
    'POST /api/auth/login',
    guard(async (request) => {
      const body = (await request.json()) as { account: string; password: string };
      return body.account === USER.account && body.password === service.password
        ? issue()
        : jsonAnswer(401, { error: 'invalid_credentials', message: '账号或密码不正确' });
    }),
  );
  cloud.on(
    'POST /api/auth/register',
    guard(async (request) => {
      const body = (await request.json()) as { account: string };
      return body.account === USER.account ? jsonAnswer(409, { error: 'account_exists' }) : issue();
    }),
  );
  cloud.on(
    'POST /api/auth/password/reset/request',
    guard(() => jsonAnswer(200, { ok: true })),
  );
  cloud.on(
    'POST /api/auth/password/reset/complete',
    guard(async (request) => {
      const body = (await request.json()) as { code: string; newPassword: string };
      if (body.code !== '12345678') return jsonAnswer(400, { error: 'invalid_or_expired_reset_code' });
      service.password = body.newPassword;
      service.tokens.clear();
      return jsonAnswer(200, { ok: true });
    }),
  );
  cloud.on(
    'POST /api/auth/password/change',
    guard(async (request) => {
      if (!authorized(request)) return refused();
      const body = (await request.json()) as { currentPassword: string; newPassword: string };
      if (body.currentPassword !== service.password) return jsonAnswer(400, { error: 'invalid_current_password' });
      service.password = body.newPassword;
      service.tokens.clear();
      return jsonAnswer(200, { ok: true });
    }),
  );
  return service;
}

function signedInBefore(token = 'tok-0') {
  localStorage.setItem(TOKEN_KEY, token);
  localStorage.setItem(CACHE_KEY, JSON.stringify({ ok: true, user: USER, starBalance: 40 }));
}

let cloud: FakeCloudFetch;
let service: ReturnType<typeof fakeAccountService>;
let clock: ReturnType<typeof createManualClock>;

beforeEach(() => {
  localStorage.clear();
  resetCloudTokenForTests();
  cloud = installFakeCloudFetch();
  service = fakeAccountService(cloud);
  clock = createManualClock(1_000_000);
  setClock(clock);
});
afterEach(() => {
  cleanup();
  setClock(null);
  cloud.restore();
});

const settle = () => act(async () => {});
const mountShell = async () => {
  render(
    <AccountShell>
      <div data-testid="canvas">canvas</div>
    </AccountShell>,
  );
  await settle();
};
const type = (placeholder: string, value: string, index = 0) =>
  fireEvent.change(screen.getAllByPlaceholderText(placeholder)[index], { target: { value } });
const press = (name: string) => fireEvent.click(screen.getByRole('button', { name }));
const fire = (name: string) => act(() => void window.dispatchEvent(new Event(name)));
const dialog = () => screen.queryByTestId(TEST_IDS.accountRecoveryDialog);

describe('session lifecycle', () => {
  it.each([
    ['no earlier session', false],
    ['a cached session but no token', true],
  ])(
    'without a token (%s) the first render is the sign-in card, and the service is asked nothing',
    async (_, cached) => {
      if (cached) localStorage.setItem(CACHE_KEY, JSON.stringify({ ok: true, user: USER, starBalance: 40 }));
      render(
        <AccountShell>
          <div data-testid="canvas">canvas</div>
        </AccountShell>,
      );
      expect(screen.getByTestId(TEST_IDS.accountSignInCard)).toBeTruthy();
      expect(screen.queryByTestId('canvas')).toBeNull();
      await settle();
      expect(screen.getByTestId(TEST_IDS.accountSignInCard)).toBeTruthy();
      expect(cloud.requests).toHaveLength(0);
    },
  );

  it('starts with a valid cached session; focus refreshes the balance before 300 s and the session from 300 s', async () => {
    signedInBefore();
    render(
      <AccountShell>
        <div data-testid="canvas">canvas</div>
      </AccountShell>,
    );
    expect(screen.getByText('正在进入 Zelk 2.9.2...')).toBeTruthy();
    await settle();
    expect(screen.getByTestId('canvas')).toBeTruthy();
    expect(screen.getByTestId(TEST_IDS.accountBalanceButton).textContent).toContain('50');

    clock.advance(299_000);
    await act(async () => void window.dispatchEvent(new Event('focus')));
    expect(cloud.paths().slice(1)).toEqual(['GET /api/stars/balance']);
    clock.advance(1_000);
    await act(async () => void window.dispatchEvent(new Event('focus')));
    expect(cloud.paths().slice(1)).toEqual(['GET /api/stars/balance', 'GET /api/auth/me']);
  });

  it('keeps the canvas behind the recovery dialog when the service is unreachable, and a retry removes it', async () => {
    signedInBefore();
    service.down = true;
    await mountShell();
    const canvas = screen.getByTestId('canvas');
    expect(dialog()?.textContent).toContain(
      '暂时无法连接账户服务。当前画布和本地工程已保留，恢复网络后会自动刷新账户状态。',
    );
    expect(screen.queryByPlaceholderText('密码')).toBeNull();
    expect(screen.getByRole('button', { name: '重新登录' })).toBeTruthy();
    service.down = false;
    press('重试连接');
    await settle();
    expect(dialog()).toBeNull();
    expect(screen.getByTestId('canvas')).toBe(canvas);
  });

  it('shows the connection-lost screen for a refused token without a cache; "切换账号" drops the login', async () => {
    localStorage.setItem(TOKEN_KEY, 'revoked');
    await mountShell();
    const screenCard = screen.getByTestId(TEST_IDS.accountConnectionLost);
    expect(screenCard.textContent).toContain(
      '账户验证暂时未通过。登录信息仍保留，请重试连接；需要更换账号时再使用“切换账号”。',
    );
    expect(localStorage.getItem(TOKEN_KEY)).toBe('revoked');
    press('切换账号');
    await settle();
    expect(screen.getByTestId(TEST_IDS.accountSignInCard)).toBeTruthy();
    expect(localStorage.getItem(TOKEN_KEY)).toBeNull();
  });

  it('recovers an expired session with a new login and never unmounts the canvas', async () => {
    signedInBefore();
    await mountShell();
    const canvas = screen.getByTestId('canvas');
    fire(WINDOW_EVENTS.cloudSessionExpired);
    expect(dialog()?.textContent).toContain(
      '账户验证暂时未通过。画布和登录信息仍保留，请稍后重试；刚才的任务未提交，也不会扣点。',
    );
    expect((screen.getByPlaceholderText('手机号或邮箱') as HTMLInputElement).value).toBe(USER.account);
    type('密码', 'wrong-password');
    fireEvent.keyDown(screen.getByPlaceholderText('密码'), { key: 'Enter' });
    await settle();
    expect(dialog()?.textContent).toContain('账号或密码不正确');
    type('密码', 'secret1');
    press('登录并恢复画布');
    await settle();
    expect(dialog()).toBeNull();
    expect(screen.getByTestId('canvas')).toBe(canvas);
    expect(localStorage.getItem(TOKEN_KEY)).toBe('tok-2');
  });

  it('refreshes every six hours; a refused silent refresh opens the dialog with the login fields', async () => {
    signedInBefore();
    await mountShell();
    service.tokens.clear();
    clock.advance(6 * 60 * MINUTE - 1);
    await settle();
    expect(cloud.paths()).toHaveLength(1);
    clock.advance(1);
    await settle();
    expect(cloud.paths()).toEqual(['GET /api/auth/me', 'GET /api/auth/me']);
    expect(dialog()?.textContent).toContain('账户授权已到期。当前画布和本地工程已保存，请重新登录后继续。');
    expect(screen.getByPlaceholderText('密码')).toBeTruthy();
    expect(localStorage.getItem(TOKEN_KEY)).toBe('tok-0');
  });

  it('saves the current project before signing out, then shows the sign-in card with the account kept', async () => {
    signedInBefore();
    await mountShell();
    const tokenAtSave: Array<string | null> = [];
    const unregister = registerCurrentProjectSaver(async () => void tokenAtSave.push(localStorage.getItem(TOKEN_KEY)));
    fire(WINDOW_EVENTS.cloudSessionExpired);
    fire(WINDOW_EVENTS.logoutAccount);
    await settle();
    unregister();
    expect(tokenAtSave).toEqual(['tok-0']);
    expect(localStorage.getItem(TOKEN_KEY)).toBeNull();
    expect(screen.queryByTestId('canvas')).toBeNull();
    expect((screen.getByPlaceholderText('手机号或邮箱') as HTMLInputElement).value).toBe(USER.account);
  });
});

describe('account forms', () => {
  it('registers after the local checks, in their order', async () => {
    await mountShell();
    press('没有账号，立即注册');
    type('手机号或邮箱', '12345');
    press('注册并进入画布');
    expect(screen.getByRole('alert').textContent).toBe('请输入手机号或邮箱');
    type('手机号或邮箱', '  13800138000 ');
    type('密码', 'abcde');
    type('再次输入密码', 'abcdx');
    press('注册并进入画布');
    expect(screen.getByRole('alert').textContent).toBe('密码至少 6 位');
    type('密码', 'abcdef');
    press('注册并进入画布');
    expect(screen.getByRole('alert').textContent).toBe('两次输入的密码不一致');
    expect(cloud.requests).toHaveLength(0);
    type('再次输入密码', 'abcdef');
    press('注册并进入画布');
    await settle();
    expect(screen.getByTestId('canvas')).toBeTruthy();
    expect(await cloud.requests[0].json()).toEqual({ account: '13800138000', password: 'abcdef' });
  });

  it.each([['再次输入密码'], ['密码'], ['手机号或邮箱']])(
    'Enter in the field "%s" registers once, with the busy state a click shows',
    async (field) => {
      let answer!: (response: Response) => void;
      cloud.on('POST /api/auth/register', () => new Promise<Response>((resolve) => (answer = resolve)));
      await mountShell();
      press('没有账号，立即注册');
      type('手机号或邮箱', '13800138000');
      type('密码', 'abcdef');
      type('再次输入密码', 'abcdef');
      const enter = () => fireEvent.keyDown(screen.getByPlaceholderText(field), { key: 'Enter' });
      enter();
      const button = screen.getByTestId(TEST_IDS.accountSubmit) as HTMLButtonElement;
      expect([button.textContent, button.disabled]).toEqual([SIGN_IN_TEXTS.working, true]);
      enter();
      fireEvent.click(button);
      await settle();
      expect(cloud.paths()).toEqual(['POST /api/auth/register']);
      answer(jsonAnswer(200, { token: 'tok-9', user: USER, starBalance: 5 }));
      await settle();
      expect(screen.getByTestId('canvas')).toBeTruthy();
      expect(cloud.paths().filter((path) => path === 'POST /api/auth/register')).toHaveLength(1);
    },
  );

  it('requests a reset, completes it with a code typed with noise, and signs in with the new password', async () => {
    await mountShell();
    type('手机号或邮箱', USER.account);
    type('密码', 'typed');
    press('忘记密码');
    expect(screen.queryByPlaceholderText('密码')).toBeNull();
    press('提交找回申请');
    await settle();
    expect(screen.getByRole('status').textContent).toBe(
      '申请已提交。请联系 ZelkAI 管理员获取 8 位一次性重置码，15 分钟内有效。',
    );
    const code = screen.getByPlaceholderText('8 位一次性重置码') as HTMLInputElement;
    type('8 位一次性重置码', '1234-ab5678 9');
    expect(code.value).toBe('12345678');
    type('新密码（至少 6 位）', 'brand-new');
    type('再次输入新密码', 'brand-new');
    press('确认重置密码');
    await settle();
    expect(screen.getByTestId(TEST_IDS.accountSignInCard).dataset.mode).toBe('login');
    expect(screen.getByRole('status').textContent).toBe('密码已重置，所有旧登录已失效。请用新密码登录。');
    expect((screen.getByPlaceholderText('手机号或邮箱') as HTMLInputElement).value).toBe(USER.account);
    type('密码', 'brand-new');
    press('登录并进入画布');
    await settle();
    expect(screen.getByTestId('canvas')).toBeTruthy();
  });

  it('changes the password from the account panel and signs out everywhere', async () => {
    signedInBefore();
    await mountShell();
    fireEvent.click(screen.getByTestId(TEST_IDS.accountBalanceButton));
    await settle();
    const panel = screen.getByTestId(TEST_IDS.accountPanel);
    expect(panel.textContent).toContain(USER.account);
    type('当前密码', 'not-it');
    type('新密码（至少 6 位）', 'secret2');
    type('再次输入新密码', 'secret2');
    press('修改密码');
    await settle();
    expect(screen.getByRole('alert').textContent).toBe('当前密码不正确');
    type('当前密码', 'secret1');
    press('修改密码');
    await settle();
    expect(screen.getByTestId(TEST_IDS.accountSignInCard)).toBeTruthy();
    expect(screen.getByRole('status').textContent).toBe('密码已修改，所有旧登录已失效。请重新登录。');
    expect(localStorage.getItem(TOKEN_KEY)).toBeNull();
  });

  it('clears what each mode switch clears and keeps the account', async () => {
    await mountShell();
    type('手机号或邮箱', 'a@b.co');
    press('没有账号，立即注册');
    type('密码', 'p1');
    type('再次输入密码', 'p2');
    press('注册并进入画布');
    press('返回登录');
    expect(screen.queryByRole('alert')).toBeNull();
    expect((screen.getByPlaceholderText('密码') as HTMLInputElement).value).toBe('');
    press('没有账号，立即注册');
    expect((screen.getByPlaceholderText('再次输入密码') as HTMLInputElement).value).toBe('');
    expect((screen.getByPlaceholderText('手机号或邮箱') as HTMLInputElement).value).toBe('a@b.co');
  });

  it("shows the request client's own text when the service cannot be reached", async () => {
    await mountShell();
    service.down = true;
    type('手机号或邮箱', USER.account);
    type('密码', 'secret1');
    press('登录并进入画布');
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe('Failed to fetch'));
    expect(screen.getByRole('button', { name: '登录并进入画布' })).toBeTruthy();
  });
});

describe('the sign-in without a system keychain', () => {
  afterEach(() => setShellBridge(null));

  const keychains = [
    // the host keeps the token in its memory and says so
    { name: 'absent', read: { value: '', remembered: false }, write: { remembered: false }, noted: true },
    { name: 'present', read: '', write: null, noted: false },
  ];

  it.each(keychains)('keychain $name: the card and the first moments after sign-in say so', async (keychain) => {
    const shell = createFakeShell();
    shell.handle('get_cloud_session_token', () => keychain.read);
    shell.handle('set_cloud_session_token', () => keychain.write);
    setShellBridge(shell);
    await loadCloudSessionToken();
    await mountShell();
    const note = () => screen.queryByTestId(TEST_IDS.accountNotRemembered)?.textContent ?? null;
    // the reason a start shows the card again, before anyone signs in
    expect(note()).toBe(keychain.noted ? NOT_REMEMBERED_TEXTS.card : null);

    type('手机号或邮箱', USER.account);
    type('密码', 'secret1');
    press('登录并进入画布');
    await waitFor(() => expect(screen.getByTestId('canvas')).toBeTruthy());
    expect(note()).toBe(keychain.noted ? `${NOT_REMEMBERED_TEXTS.afterSignIn}${NOT_REMEMBERED_TEXTS.dismiss}` : null);
    if (!keychain.noted) return;

    // said once: it goes by itself, and a refreshed session does not bring it back
    act(() => clock.advance(NOT_REMEMBERED_NOTE_MS - 1));
    expect(note()).not.toBeNull();
    act(() => clock.advance(1));
    expect(note()).toBeNull();
    fire('focus');
    await settle();
    expect(note()).toBeNull();
  });

  it('closes the note at once with its button', async () => {
    const shell = createFakeShell();
    shell.handle('get_cloud_session_token', () => ({ value: '', remembered: false }));
    shell.handle('set_cloud_session_token', () => ({ remembered: false }));
    setShellBridge(shell);
    await loadCloudSessionToken();
    await mountShell();
    type('手机号或邮箱', USER.account);
    type('密码', 'secret1');
    press('登录并进入画布');
    await waitFor(() =>
      expect(screen.getByTestId(TEST_IDS.accountNotRemembered).textContent).toContain(NOT_REMEMBERED_TEXTS.afterSignIn),
    );
    press(NOT_REMEMBERED_TEXTS.dismiss);
    expect(screen.queryByTestId(TEST_IDS.accountNotRemembered)).toBeNull();
  });
});
