import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { TEST_IDS } from '../../../ui/foundation/testIds';
import { registerThroughCard } from '../harness/account';
import { type BrowserApp, launchBrowserApp, showBrowserView } from '../harness/browser';
import { startLocalCloud, type LocalCloud } from '../harness/localcloud';

// The editor's board bar and review driven with Chromium's real mouse and keyboard, on a workspace
// signed in against the stand-in.
declare global {
  interface Window {
    /** Board ids the playback frame showed, in order; null while none is shown. */
    __shownBoards?: Array<string | null>;
  }
}

const byTestId = (id: string) => `[data-testid="${id}"]`;

interface SavedBoard {
  id: string;
  durationMs: number;
}

const cardIds = (page: Page) =>
  page.locator('[data-board-card]').evaluateAll((cards) => cards.map((card) => card.getAttribute('data-board-card')!));

async function centre(page: Page, selector: string): Promise<{ x: number; y: number }> {
  const box = await page.locator(selector).boundingBox();
  if (!box) throw new Error(`${selector} is not shown`);
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

async function drag(page: Page, from: { x: number; y: number }, to: { x: number; y: number }, steps = 12) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps });
  await page.mouse.up();
}

/** Collects the board ids of the playback frame as they change. */
function watchPlayback(frameSelector: string) {
  window.__shownBoards = [null];
  const note = () => {
    const frame = document.querySelector(frameSelector);
    const id = frame ? frame.getAttribute('data-board-id') : null;
    if (window.__shownBoards!.at(-1) !== id) window.__shownBoards!.push(id);
  };
  new MutationObserver(note).observe(document.body, {
    subtree: true,
    childList: true,
    attributes: true,
    attributeFilter: ['data-board-id'],
  });
}

describe('storyboard boards in Chromium', () => {
  let cloud: LocalCloud;
  let app: BrowserApp;
  beforeAll(async () => {
    cloud = await startLocalCloud();
    app = await launchBrowserApp({ cloud });
  }, 120_000);
  afterAll(async () => {
    await app?.close();
    await cloud?.stop();
  });

  it('reorders, times, plays and reviews boards, and saves the order and durations into the node', async () => {
    const { page } = app;
    await registerThroughCard(page, 'boards@example.com', 'boards-pass');
    await page.waitForFunction(() => window.__ZELK_CANVAS_AUTOMATION__?.workspace()?.read().inSyncProjectId != null);
    await page.evaluate(() => {
      const workspace = window.__ZELK_CANVAS_AUTOMATION__!.workspace()!;
      workspace.setNodes([{ id: 'sb', type: 'doodle', x: 300, y: 200, width: 320, height: 180, content: '' }] as never);
    });
    await showBrowserView(page, { zoom: 1, centerX: 300, centerY: 200 });
    const card = await centre(page, '[data-node-id="sb"]');
    await page.mouse.dblclick(card.x, card.y);
    await page.locator(byTestId(TEST_IDS.storyboardBottomBar)).waitFor();

    const bar = page.locator(byTestId(TEST_IDS.storyboardBottomBar));
    await bar.getByTitle('新增画板').click();
    await bar.getByTitle('新增画板').click();
    await page.waitForFunction(() => document.querySelectorAll('[data-board-card]').length === 3);
    const [first, second, third] = await cardIds(page);

    // the third card dragged onto the first takes its place at once
    await drag(
      page,
      await centre(page, `[data-board-card="${third}"]`),
      await centre(page, `[data-board-card="${first}"]`),
    );
    await expect.poll(() => cardIds(page)).toEqual([third, first, second]);

    // the first boundary dragged far right stops where the second board keeps its floor
    await bar.getByTitle('时间线预览模式').click();
    const handle = await centre(page, '[data-boundary="0"]');
    await drag(page, handle, { x: page.viewportSize()!.width - 2, y: handle.y });
    const sectionTitle = (id: string) => page.locator(`[data-timeline-board="${id}"]`).getAttribute('title');
    await expect.poll(() => sectionTitle(third)).toBe('画板 1 · 03.18 @24fps');
    expect(await sectionTitle(first)).toBe('画板 2 · 00.06 @24fps');
    expect(await sectionTitle(second)).toBe('画板 3 · 02.00 @24fps');

    await bar.getByTitle('时长和帧率').click();
    const seconds = bar.getByLabel('时长（秒）');
    for (const [id, before, after, timecode] of [
      [third, '3.75', '1', '01.00'],
      [first, '0.25', '0.25', '00.06'],
      [second, '2', '0.5', '00.12'],
    ]) {
      await page.locator(`[data-timeline-board="${id}"]`).click();
      await expect.poll(() => seconds.inputValue()).toBe(before);
      await seconds.fill(after);
      await expect.poll(() => sectionTitle(id)).toMatch(new RegExp(` · ${timecode} @24fps$`));
    }

    // played from the first board: each shown for its own time, then playback ends
    await page.locator(`[data-timeline-board="${third}"]`).click();
    await expect.poll(() => seconds.inputValue()).toBe('1');
    await page.evaluate(watchPlayback, byTestId(TEST_IDS.storyboardPlaybackFrame));
    const startedAt = Date.now();
    await bar.getByTitle('播放分镜预览').click();
    await page.waitForFunction(() => window.__shownBoards!.length === 5, undefined, { timeout: 10_000 });
    expect(Date.now() - startedAt).toBeGreaterThanOrEqual(1_700);
    expect(await page.evaluate(() => window.__shownBoards)).toEqual([null, third, first, second, null]);
    await bar.getByTitle('播放分镜预览').waitFor();

    // all boards under review: the desk of three, one taken out and brought back, then left
    await page.keyboard.press('Control+a');
    await page.keyboard.press('Control+b');
    const review = page.locator(byTestId(TEST_IDS.storyboardReview));
    await review.waitFor();
    expect(await review.getAttribute('data-review-layout')).toBe('desk');
    const reviewed = () =>
      review
        .locator('[data-review-board]')
        .evaluateAll((cards) => cards.map((entry) => entry.getAttribute('data-review-board')!));
    expect(await reviewed()).toEqual([third, first, second]);
    await page.keyboard.press('ArrowDown');
    await expect.poll(() => reviewed()).toHaveLength(2);
    const status = review.locator(byTestId(TEST_IDS.storyboardReviewStatus));
    expect(await status.textContent()).toMatch(/^画板 \d \/ 2 /);
    await page.keyboard.press('ArrowUp');
    await expect.poll(async () => (await reviewed()).sort()).toEqual([first, second, third].sort());
    await page.keyboard.press('Escape');
    await review.waitFor({ state: 'detached' });

    await page.locator(byTestId(TEST_IDS.storyboardSave)).click();
    await page.locator(byTestId(TEST_IDS.storyboardEditor)).waitFor({ state: 'detached' });
    // the node takes the document once its pictures are stored
    const savedBoards = () =>
      page.evaluate(() => {
        const node = window
          .__ZELK_CANVAS_AUTOMATION__!.workspace()!
          .read()
          .nodes.find((entry) => entry.id === 'sb');
        const document = node?.doodleData as { boards?: SavedBoard[] } | undefined;
        return (document?.boards ?? []).map(({ id, durationMs }) => ({ id, durationMs }));
      });
    await expect.poll(savedBoards, { timeout: 10_000 }).toEqual([
      { id: third, durationMs: 1000 },
      { id: first, durationMs: 250 },
      { id: second, durationMs: 500 },
    ]);
  });

  it('in an 800 × 600 window: the board opens and fits between the bars, the hint clears the strip, Escape closes the palette', async () => {
    const { page } = app;
    await page.setViewportSize({ width: 800, height: 600 });
    await page.evaluate(() => {
      const workspace = window.__ZELK_CANVAS_AUTOMATION__!.workspace()!;
      workspace.setNodes([
        { id: 'small', type: 'doodle', x: 300, y: 200, width: 320, height: 180, content: '' },
      ] as never);
    });
    await showBrowserView(page, { zoom: 1, centerX: 300, centerY: 200 });
    const card = await centre(page, '[data-node-id="small"]');
    await page.mouse.dblclick(card.x, card.y);
    const bar = page.locator(byTestId(TEST_IDS.storyboardBottomBar));
    await bar.waitFor();
    const hint = page.locator(byTestId(TEST_IDS.storyboardHint));
    await hint.waitFor();

    const boxes = () =>
      page.evaluate(
        (ids) => {
          const box = (selector: string) => document.querySelector(selector)!.getBoundingClientRect();
          const swatch = document.querySelector('[aria-label="自定义颜色"]')!;
          return {
            surface: box(`[data-testid="${ids.surface}"]`),
            bottomBar: box(`[data-testid="${ids.bottomBar}"]`),
            topBar: swatch.closest('.absolute')!.getBoundingClientRect(),
            hint: document.querySelector(`[data-testid="${ids.hint}"]`)?.getBoundingClientRect() ?? null,
          };
        },
        { surface: TEST_IDS.storyboardSurface, bottomBar: TEST_IDS.storyboardBottomBar, hint: TEST_IDS.storyboardHint },
      );
    const between = (found: Awaited<ReturnType<typeof boxes>>) => {
      expect(found.surface.top, 'the board under the top bar').toBeGreaterThanOrEqual(found.topBar.bottom);
      expect(found.surface.bottom, 'the board under the board strip').toBeLessThanOrEqual(found.bottomBar.top);
      expect(found.surface.left).toBeGreaterThanOrEqual(0);
      expect(found.surface.right).toBeLessThanOrEqual(800);
    };
    const opened = await boxes();
    between(opened);
    expect(opened.hint!.bottom, 'the hint above the board strip').toBeLessThanOrEqual(opened.bottomBar.top);

    // fit keeps the board between the bars too
    await page.getByTitle('自适应视图').click();
    between(await boxes());

    // Escape closes the colour palette and leaves the editor open
    await page.getByLabel('自定义颜色').click();
    const palette = page.getByText(/^当前颜色 /);
    await palette.waitFor();
    await page.keyboard.press('Escape');
    await palette.waitFor({ state: 'detached' });
    expect(await page.locator(byTestId(TEST_IDS.storyboardEditor)).count()).toBe(1);
  });
});
