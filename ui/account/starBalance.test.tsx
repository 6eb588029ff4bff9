import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createManualClock, setClock } from '../foundation/clock';
import { installFakeCloudFetch, jsonAnswer, type FakeCloudFetch } from '../foundation/cloud/fakeCloudFetch';
import { resetCloudTokenForTests } from '../foundation/cloudToken';
import { WINDOW_EVENTS } from '../foundation/events';
import { listAppLogs, resetAppLogsKeyForTests } from '../foundation/runtimeLog';
import { TEST_IDS } from '../foundation/testIds';
import { AccountShell } from './AccountShell';
import { StarBalanceCounter } from './StarBalanceCounter';
import { balanceDigitCells } from './starBalanceDigits';
import { readStarTransactions, starAmount, starTransactionLabel, starTransactionTime } from './starTransactions';
import { SKIPPED_TRANSACTIONS_WARNING } from './useAccountSession';

const USER = { id: 'u1', account: 'me@example.com' };

let cloud: FakeCloudFetch;
let clock: ReturnType<typeof createManualClock>;
let service: { balance: number; transactions: unknown[] };

beforeEach(() => {
  localStorage.clear();
  resetCloudTokenForTests();
  resetAppLogsKeyForTests();
  cloud = installFakeCloudFetch();
  clock = createManualClock(1_000_000);
  setClock(clock);
  service = { balance: 100, transactions: [] };
  cloud.on('GET /api/auth/me', () => jsonAnswer(200, { user: USER, starBalance: service.balance }));
  cloud.on('GET /api/stars/balance', () => jsonAnswer(200, { starBalance: service.balance }));
  cloud.on('GET /api/stars/transactions', () => jsonAnswer(200, { items: service.transactions }));
  localStorage.setItem('zelk_ai_studio_cloud_token', 'tok-0');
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
      <div data-testid="canvas" />
    </AccountShell>,
  );
  await settle();
};
const fire = (name: string, detail: unknown) => act(() => void window.dispatchEvent(new CustomEvent(name, { detail })));
const advance = (ms: number) =>
  act(async () => {
    clock.advance(ms);
  });
const balanceLabel = () => screen.getByRole('status').getAttribute('aria-label');
const float = () => screen.queryByTestId(TEST_IDS.starChargeFloat);
const balanceRequests = () => cloud.paths().filter((path) => path === 'GET /api/stars/balance').length;

describe('rolling balance', () => {
  const reels = () => [...document.querySelectorAll('[data-digit-reel]')];

  it.each([
    // the last 5 stays: only changed positions hold a reel
    [95, 105, 2],
    [105, 104, 1],
    [104, 104, 0],
    [1000, 999, 4],
    [7.6, 8, 0],
  ])('%d → %d rolls %d cells', (from, to, rolled) => {
    const { rerender } = render(<StarBalanceCounter balance={from} charge={null} />);
    rerender(<StarBalanceCounter balance={to} charge={null} />);
    expect(reels()).toHaveLength(rolled);
  });

  it('rolls the first cell of 95 → 105 up from a blank and labels the new balance', () => {
    expect(balanceDigitCells(95, 105).map((cell) => cell.from + cell.to)).toEqual([' 1', '90', '55']);
    const { rerender } = render(<StarBalanceCounter balance={95} charge={null} />);
    rerender(<StarBalanceCounter balance={105} charge={null} />);
    expect(reels()[0].textContent).toBe('\u00a01');
    expect(balanceLabel()).toBe('当前星辰点 105');
  });

  it('rolls again on a repeated change with fresh cells', () => {
    const { rerender } = render(<StarBalanceCounter balance={105} charge={null} />);
    rerender(<StarBalanceCounter balance={104} charge={null} />);
    const first = reels()[0];
    rerender(<StarBalanceCounter balance={105} charge={null} />);
    rerender(<StarBalanceCounter balance={104} charge={null} />);
    expect(reels()).toHaveLength(1);
    expect(reels()[0]).not.toBe(first);
  });
});

describe('charge and refund events in the shell', () => {
  it('lowers the balance at once for a lower report and keeps it for a higher one', async () => {
    await mountShell();
    fire(WINDOW_EVENTS.starCharge, { requestId: 'r1', points: 20, balanceAfter: 80 });
    expect(balanceLabel()).toBe('当前星辰点 80');
    expect(float()?.textContent).toBe('-20');
    fire(WINDOW_EVENTS.starCharge, { requestId: 'r2', points: 5, balanceAfter: 120 });
    expect(balanceLabel()).toBe('当前星辰点 80');
  });

  it('plays a burst in order and asks for the balance once after the last label', async () => {
    await mountShell();
    const before = balanceRequests();
    fire(WINDOW_EVENTS.starCharge, { points: 1 });
    fire(WINDOW_EVENTS.starCharge, { points: 2.4 });
    fire(WINDOW_EVENTS.starCharge, { points: 0.4 });
    fire(WINDOW_EVENTS.starCharge, { points: 'abc' });
    fire(WINDOW_EVENTS.starCharge, { points: 3 });
    const seen = [float()?.textContent];
    for (let step = 0; step < 3; step++) {
      await advance(1_500);
      seen.push(float()?.textContent);
    }
    expect(seen).toEqual(['-1', '-2', '-3', undefined]);
    await settle();
    expect(balanceRequests() - before).toBe(1);
  });

  it('shows a refund in green without changing the balance until the refresh; a refund of the same request animates', async () => {
    await mountShell();
    fire(WINDOW_EVENTS.starCharge, { requestId: 'job-1', points: 30, balanceAfter: 70 });
    const chargeLabel = float();
    service.balance = 100;
    fire(WINDOW_EVENTS.starRefund, { requestId: 'job-1', points: 30 });
    await advance(1_500);
    const refundLabel = float();
    expect(refundLabel?.textContent).toBe('+30');
    expect(refundLabel?.style.color).toBe('rgb(134, 239, 172)');
    // a new element: its float animation starts again
    expect(refundLabel).not.toBe(chargeLabel);
    expect(balanceLabel()).toBe('当前星辰点 70');
    await advance(1_500);
    await settle();
    expect(balanceLabel()).toBe('当前星辰点 100');
  });

  it('drops a balance answer that arrives after the sign-out', async () => {
    await mountShell();
    let answer!: () => void;
    cloud.on(
      'GET /api/stars/balance',
      () => new Promise<Response>((resolve) => (answer = () => resolve(jsonAnswer(200, { starBalance: 5 })))),
    );
    fireEvent.click(screen.getByTestId(TEST_IDS.accountBalanceButton));
    await settle();
    fire(WINDOW_EVENTS.logoutAccount, undefined);
    await settle();
    // the next account signs in before the old answer lands
    cloud.on('GET /api/auth/me', () =>
      jsonAnswer(200, { user: { id: 'u2', account: 'b@example.com' }, starBalance: 40 }),
    );
    cloud.on('POST /api/auth/login', () =>
      jsonAnswer(200, { token: 'tok-2', user: { id: 'u2', account: 'b@example.com' }, starBalance: 40 }),
    );
    fireEvent.change(screen.getByPlaceholderText('手机号或邮箱'), { target: { value: 'b@example.com' } });
    fireEvent.change(screen.getByPlaceholderText('密码'), { target: { value: 'secret1' } });
    fireEvent.click(screen.getByRole('button', { name: '登录并进入画布' }));
    await settle();
    answer();
    await settle();
    expect(balanceLabel()).toBe('当前星辰点 40');
  });
});

describe('transactions', () => {
  it.each([
    ['grant', '点数到账'],
    ['refund', '任务退款'],
    ['consume', '模型生成'],
    ['adjust', '点数变动'],
    ['toString', '点数变动'],
    [undefined, '点数变动'],
  ])('labels %s as %s', (type, label) => {
    expect(starTransactionLabel(type)).toBe(label);
  });

  it.each([
    [-5, '-5', '#fda4af'],
    [0, '+0', '#86efac'],
    [12, '+12', '#86efac'],
  ])('shows %d as %s in %s', (stars, text, color) => {
    expect(starAmount(stars)).toEqual({ text, color });
  });

  it('shows a date it cannot read as its raw text', () => {
    expect(starTransactionTime('yesterday')).toBe('yesterday');
    expect(starTransactionTime('2025-01-02T03:04:05Z')).toBe(new Date('2025-01-02T03:04:05Z').toLocaleString('zh-CN'));
  });

  it('skips items that are not objects or lack a numeric amount', () => {
    const { rows, skipped } = readStarTransactions([
      null,
      'x',
      { id: 't1', type: 'grant', stars: '5' },
      { id: 't2', type: 'grant', stars: 5, balanceAfter: 5, createdAt: 'now' },
    ]);
    expect(skipped).toBe(3);
    expect(rows.map((row) => row.id)).toEqual(['t2']);
  });

  const rowTexts = () => screen.queryAllByTestId(TEST_IDS.starTransactionRow).map((row) => row.textContent);
  const openPanel = async () => {
    fireEvent.click(screen.getByTestId(TEST_IDS.accountBalanceButton));
    await settle();
  };

  it('lists the movements when the panel opens, and a failed refresh keeps them under the error', async () => {
    service.transactions = [
      { id: 't2', type: 'consume', stars: -5, balanceAfter: 95, createdAt: 'later' },
      { id: 't1', type: 'grant', stars: 100, balanceAfter: 100, createdAt: 'soon' },
      7,
    ];
    await mountShell();
    await openPanel();
    expect(rowTexts()).toEqual(['模型生成later · 余额 95-5', '点数到账soon · 余额 100+100']);
    expect(listAppLogs().filter((entry) => entry.message === SKIPPED_TRANSACTIONS_WARNING)).toHaveLength(1);
    cloud.on('GET /api/stars/transactions', () => jsonAnswer(500, { error: 'boom', message: '服务开小差了' }));
    fireEvent.click(screen.getByRole('button', { name: '刷新' }));
    await settle();
    expect(rowTexts()).toHaveLength(2);
    expect(screen.getByTestId(TEST_IDS.accountPanel).querySelector('[role="alert"]')?.textContent).toBeTruthy();
  });

  it('shows the empty text, "刷新中..." while loading, and drops a second load while one runs', async () => {
    await mountShell();
    let answer!: () => void;
    cloud.on(
      'GET /api/stars/transactions',
      () => new Promise<Response>((resolve) => (answer = () => resolve(jsonAnswer(200, { items: [] })))),
    );
    await openPanel();
    const refresh = screen.getByRole('button', { name: '刷新中...' }) as HTMLButtonElement;
    expect(refresh.disabled).toBe(true);
    fire(WINDOW_EVENTS.openAccountPanel, undefined);
    await settle();
    expect(cloud.paths().filter((path) => path === 'GET /api/stars/transactions')).toHaveLength(1);
    expect(cloud.requests.filter((request) => request.url.endsWith('/api/stars/transactions?limit=100'))).toHaveLength(
      1,
    );
    answer();
    await settle();
    expect(screen.getByText('暂无点数记录')).toBeTruthy();
  });
});
