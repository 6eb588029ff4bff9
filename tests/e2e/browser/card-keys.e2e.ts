// Canvas keys after one click on a card of each type, through Chromium's real keyboard: the click
// leaves no caret anywhere, so N, Delete, Ctrl+− and letters belong to the canvas.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { registerThroughCard } from '../harness/account';
import { type BrowserApp, launchBrowserApp, seedBrowserCanvas } from '../harness/browser';
import { startLocalCloud, type LocalCloud } from '../harness/localcloud';

const PNG =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAFklEQVR4AWP4z8DwHwMxMDAwMDAwAAA7ZQb+Tn3eZAAAAABJRU5ErkJggg==';
const CARD_TYPES = [
  { type: 'text', content: '海边的清晨' },
  { type: 'image', content: PNG },
  { type: 'video', content: '' },
  { type: 'audio', content: '' },
] as const;

interface Reading {
  nodes: Array<{ id: string; content?: string }>;
  zoom: number;
  selectedNodeIds: string[];
}
const read = (page: Page) =>
  page.evaluate(() => window.__ZELK_CANVAS_AUTOMATION__!.workspace()!.read() as unknown as Reading);
const card = (page: Page, id: string) => page.locator(`[data-testid="canvas-node"][data-node-id="${id}"]`);
/** N reached the canvas: the card's note opened, or a card with nothing to mark says so. */
const noteAnswered = async (page: Page) =>
  (await page.locator('[data-node-note-root="true"]').count()) > 0 ||
  (await page.getByText('当前节点没有可标注内容').count()) > 0;

async function until<T>(probe: () => Promise<T | undefined>, what: string): Promise<T> {
  for (let round = 0; round < 100; round += 1) {
    const value = await probe();
    if (value !== undefined) return value;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`timed out waiting for ${what}`);
}

const KEYS = [
  {
    key: 'N',
    press: (page: Page) => page.keyboard.press('n'),
    done: noteAnswered,
  },
  {
    key: 'Delete',
    press: (page: Page) => page.keyboard.press('Delete'),
    done: async (page: Page) => (await read(page)).nodes.length === 0,
  },
  {
    key: 'Ctrl+−',
    press: (page: Page) => page.keyboard.press('Control+Minus'),
    done: async (page: Page) => (await read(page)).zoom < 1,
  },
  {
    // a letter with no shortcut changes no text, and the keys after it still reach the canvas
    key: 'a letter',
    press: async (page: Page) => {
      await page.keyboard.press('x');
      await page.keyboard.press('n');
    },
    done: async (page: Page) =>
      (await noteAnswered(page)) && (await read(page)).nodes.every((node) => !node.content?.includes('x')),
  },
];

describe('canvas keys after one click on a card', () => {
  let cloud: LocalCloud;
  let app: BrowserApp;
  beforeAll(async () => {
    cloud = await startLocalCloud();
    app = await launchBrowserApp({ cloud });
    await registerThroughCard(app.page, 'card-keys@example.com', 'card-keys-pass');
  });
  afterAll(async () => {
    await app?.close();
    await cloud?.stop();
  });

  // a fresh card each time: a note opened by the case before stays with its own card
  const cases = CARD_TYPES.flatMap((card) =>
    KEYS.filter((key) => key.key !== 'a letter' || card.type === 'text').map((key) => ({
      ...card,
      ...key,
      id: `${card.type}-${key.key}`,
    })),
  );
  it.each(cases)('$type card: $key', async ({ id, type, content, press, done }) => {
    const { page } = app;
    await seedBrowserCanvas(page, [{ id, type, x: 0, y: 0, width: 320, height: 200, content }], [], {
      zoom: 1,
      centerX: 160,
      centerY: 100,
    });
    // the card's own body, away from its bar and handles
    await card(page, id).click({ position: { x: 60, y: 120 } });
    await until(async () => ((await read(page)).selectedNodeIds[0] === id ? true : undefined), 'the selection');
    await press(page);
    expect(await until(async () => ((await done(page)) ? true : undefined), 'what the key does')).toBe(true);
  });
});
