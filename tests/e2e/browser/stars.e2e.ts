import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { registerThroughCard } from '../harness/account';
import { launchBrowserApp, type BrowserApp } from '../harness/browser';
import { startLocalCloud, type LocalCloud } from '../harness/localcloud';
import { waitFor } from '../harness/processes';

const ACCOUNT = 'stars@example.com';
const REQUEST_ID = 'zelk-media-5f1c2d4e-0000-4000-8000-000000000001';

describe('star balance in a browser page', () => {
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

  const balanceLabel = () =>
    app.page.getByTestId('star-balance-counter').getByRole('status').getAttribute('aria-label');
  const fireStarEvent = (name: string, detail: unknown) =>
    app.page.evaluate(([event, body]) => window.dispatchEvent(new CustomEvent(event as string, { detail: body })), [
      name,
      detail,
    ] as const);
  const balanceRequests = async () => {
    const answer = await cloud.call('/__test__/requests?path=/api/stars/balance');
    return (answer.body as { items: unknown[] }).items.length;
  };

  it('animates a charge and its refund, refreshes once after the queue, and lists the movements', async () => {
    const { page } = app;
    await registerThroughCard(page, ACCOUNT, 'stars-pass');
    expect(await balanceLabel()).toBe('当前星辰点 1000');

    await cloud.control('balance', { account: ACCOUNT, starBalance: 900 });
    await cloud.control('requests', undefined, 'DELETE');
    await fireStarEvent('zelk:star-charge', { requestId: REQUEST_ID, points: 100, balanceAfter: 900 });
    const float = page.getByTestId('star-charge-float');
    expect(await float.textContent()).toBe('-100');
    expect(await balanceLabel()).toBe('当前星辰点 900');

    await fireStarEvent('zelk:star-refund', { requestId: REQUEST_ID, points: 100 });
    await page.getByTestId('star-charge-float').filter({ hasText: '+100' }).waitFor();
    // the refund's label is a new element, so its float animation runs from the start
    const animation = await float.evaluate((node) => node.getAnimations().map((running) => running.currentTime));
    expect(Number(animation[0])).toBeLessThan(1_000);
    await float.waitFor({ state: 'detached' });

    await waitFor(async () => ((await balanceRequests()) >= 1 ? true : undefined), 'the balance refresh');
    await page.waitForTimeout(500);
    expect(await balanceRequests()).toBe(1);
    expect(await balanceLabel()).toBe('当前星辰点 900');

    await page.getByTestId('account-balance-button').click();
    const rows = page.getByTestId('star-transaction-row');
    await rows.first().waitFor();
    const texts = await rows.allTextContents();
    expect(texts).toHaveLength(2);
    expect(texts.find((text) => text.startsWith('点数到账'))).toMatch(/ · 余额 1000\+1000$/);
    expect(texts.find((text) => text.startsWith('点数变动'))).toMatch(/ · 余额 900-100$/);
  });
});
