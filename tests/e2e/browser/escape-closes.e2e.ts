// Escape, pressed on the keyboard, closes the popup, panel or dialog opened last, in Chromium: the
// rail's popups and panels, the library browsers, the sidebars, the double-click menu and a prompt
// bar popover. A key typed in a popup's search field closes it as well.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { registerThroughCard } from '../harness/account';
import { type BrowserApp, dragLogo, launchBrowserApp, seedBrowserCanvas, showBrowserView } from '../harness/browser';
import { startLocalCloud, type LocalCloud } from '../harness/localcloud';
import { makeMediaFixtures, type MediaFixture } from '../harness/mediaFixtures';
import { makeTempDir, removeDir } from '../harness/processes';

const NODES = [{ id: 'scene', type: 'image', x: -100, y: -60, width: 200, height: 120, promptText: '海浪' }];

// a 1 × 1 picture for the avatar crop
const PIXEL_PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
);

// a one-second clip, made in beforeAll
let clip: MediaFixture;

const byTestId = (id: string) => `[data-testid="${id}"]`;
const railButton = (title: string) => `[data-testid="toolbar-rail"] button[title="${title}"]`;

interface Case {
  /** Opens the surface; resolves with the selectors that must be gone after each Escape, in order. */
  open(page: Page): Promise<string[]>;
  /** Typed before Escape, with the focus in this field of the surface. */
  typeInto?: string;
}

const CASES: Array<[string, Case]> = [
  [
    'the asset library popup',
    {
      async open(page) {
        await page.click(railButton('资源库'));
        return [byTestId('asset-library-popup')];
      },
    },
  ],
  [
    'the asset library popup, typed into its search field',
    {
      async open(page) {
        await page.click(railButton('资源库'));
        return [byTestId('asset-library-popup')];
      },
      typeInto: `${byTestId('asset-library-popup')} input[placeholder="搜索资产包..."]`,
    },
  ],
  [
    'the history popup',
    {
      async open(page) {
        await page.click(railButton('历史记录'));
        return [byTestId('history-popup')];
      },
    },
  ],
  [
    'the template popup, typed into its search field',
    {
      async open(page) {
        await page.click(railButton('模板'));
        return [byTestId('template-popup')];
      },
      typeInto: `${byTestId('template-popup')} input`,
    },
  ],
  [
    'the asset browser, then the popup it was opened from',
    {
      async open(page) {
        await page.click(railButton('资源库'));
        await page.locator(byTestId('asset-library-popup')).waitFor();
        await page.click(`${byTestId('asset-library-popup')} button[title="浏览全部"]`);
        return [byTestId('browser-modal'), byTestId('asset-library-popup')];
      },
    },
  ],
  [
    'the history browser',
    {
      async open(page) {
        await page.click(railButton('历史记录'));
        await page.locator(byTestId('history-popup')).waitFor();
        await page.click(`${byTestId('history-popup')} button[aria-label="打开全部历史记录"]`);
        return [byTestId('browser-modal'), byTestId('history-popup')];
      },
    },
  ],
  [
    'the account menu',
    {
      async open(page) {
        await page.click(byTestId('rail-account'));
        return [byTestId('zelk-menu')];
      },
    },
  ],
  [
    'the avatar crop, then the account menu it was opened from',
    {
      async open(page) {
        await page.click(byTestId('rail-account'));
        await page
          .locator(byTestId('zelk-menu-avatar-input'))
          .setInputFiles({ name: 'me.png', mimeType: 'image/png', buffer: PIXEL_PNG });
        return [byTestId('avatar-adjust-modal'), byTestId('zelk-menu')];
      },
    },
  ],
  [
    "the rail's add-node panel",
    {
      async open(page) {
        await page.click(byTestId('rail-add-node'));
        return ['[role="menu"][aria-label="添加节点"]'];
      },
    },
  ],
  [
    'the double-click add menu',
    {
      async open(page) {
        const size = page.viewportSize()!;
        await page.mouse.dblclick(size.width - 200, size.height - 220);
        return ['[role="menu"][aria-label="添加节点"]'];
      },
    },
  ],
  [
    'the menu of a connection dropped on the empty canvas',
    {
      async open(page) {
        const scene = page.locator('[data-testid="canvas-node"][data-node-id="scene"]');
        await scene.click({ position: { x: 30, y: 16 } });
        // the right side's handle: the one further right
        const anchors = await scene
          .locator('[data-node-interaction="connection-handle"]')
          .evaluateAll((all) =>
            all.map((one) => one.getBoundingClientRect()).map((box) => ({ x: box.left, y: box.top })),
          );
        const { x: ax, y } = anchors.reduce((a, b) => (b.x > a.x ? b : a));
        const x = ax + 12;
        await page.mouse.move(x + 20, y);
        await page.mouse.move(x, y, { steps: 4 });
        await page.mouse.down();
        await page.mouse.move(x + 120, y + 40, { steps: 6 });
        await page.mouse.move(x + 200, y + 80, { steps: 6 });
        await page.mouse.up();
        return [byTestId('node-type-chooser')];
      },
    },
  ],
  [
    'the project sidebar',
    {
      async open(page) {
        await dragLogo(page, 60, 0);
        return [byTestId('project-sidebar')];
      },
    },
  ],
  [
    'the language list, then the settings sidebar under it',
    {
      async open(page) {
        await dragLogo(page, 0, 60);
        await page.locator(byTestId('settings-sidebar')).waitFor();
        await page.click(`${byTestId('settings-sidebar')} button[aria-haspopup="listbox"]`);
        return [`${byTestId('settings-sidebar')} [role="listbox"]`, byTestId('settings-sidebar')];
      },
    },
  ],
  [
    "a prompt bar's presets popover",
    {
      async open(page) {
        await page.locator('[data-testid="canvas-node"][data-node-id="scene"]').click({ position: { x: 30, y: 16 } });
        await page.click(byTestId('canvas-node-preset'));
        return [byTestId('canvas-node-preset-popover')];
      },
    },
  ],
  [
    // from here on the view has left the seeded card
    "a video card's frame capture menu",
    {
      async open(page) {
        const content = `data:video/mp4;base64,${clip.base64}`;
        await page.evaluate((src) => {
          const workspace = window.__ZELK_CANVAS_AUTOMATION__!.workspace()!;
          const node = { id: 'clip', type: 'video', x: 0, y: -600, width: 320, height: 180, content: src };
          workspace.setNodes([...workspace.read().nodes, node] as never);
        }, content);
        await showBrowserView(page, { zoom: 1, centerX: 0, centerY: -600 });
        const card = page.locator('[data-testid="canvas-node"][data-node-id="clip"]');
        await card.locator('button[aria-label="截取静帧"]').click();
        return ['[data-node-id="clip"] [role="menu"]'];
      },
    },
  ],
  [
    // the assistant's panel and the media workbench stay open
    "the assistant's model menu",
    {
      async open(page) {
        await page.click(byTestId('agent-toggle-button'));
        await page.click(byTestId('chat-model-button'));
        return [byTestId('chat-model-menu')];
      },
    },
  ],
  [
    "the media workbench's model picker",
    {
      async open(page) {
        const picture = `data:image/png;base64,${PIXEL_PNG.toString('base64')}`;
        await page.evaluate((content) => {
          const workspace = window.__ZELK_CANVAS_AUTOMATION__!.workspace()!;
          const node = { id: 'picture', type: 'image', x: 0, y: 600, width: 200, height: 200, content };
          workspace.setNodes([...workspace.read().nodes, node] as never);
        }, picture);
        await showBrowserView(page, { zoom: 1, centerX: 0, centerY: 600 });
        const card = page.locator('[data-testid="canvas-node"][data-node-id="picture"]');
        await card.waitFor();
        // a double click that lands while the card takes its selection may count as two presses
        for (let attempt = 0; attempt < 3; attempt += 1) {
          const box = (await card.boundingBox())!;
          await page.mouse.dblclick(box.x + box.width / 2 - 20 * attempt, box.y + box.height / 2);
          const open = await page
            .locator('[data-media-workbench-root]')
            .waitFor({ timeout: 2_000 })
            .then(() => true)
            .catch(() => false);
          if (open) break;
        }
        await page.click(byTestId('media-workbench-model-button'));
        return ['[data-media-workbench-root] [role="listbox"]'];
      },
    },
  ],
];

describe('Escape closes what was opened last, in Chromium', () => {
  let cloud: LocalCloud;
  let app: BrowserApp;
  let media: string;
  beforeAll(async () => {
    media = await makeTempDir('escape-media');
    clip = (await makeMediaFixtures(media)).clip;
    cloud = await startLocalCloud();
    app = await launchBrowserApp({ cloud });
    await app.page.setViewportSize({ width: 1280, height: 800 });
    await registerThroughCard(app.page, 'escape@example.com', 'escape-pass');
    await seedBrowserCanvas(app.page, NODES, [], { zoom: 1, centerX: 0, centerY: 0 });
    await app.page.locator('[data-testid="canvas-node"][data-node-id="scene"]').waitFor();
  });
  afterAll(async () => {
    await app?.close();
    await cloud?.stop();
    if (media) await removeDir(media);
  });

  it.each(CASES)('%s', async (_name, { open, typeInto }) => {
    const { page } = app;
    const layers = await open(page);
    for (const selector of layers) await page.locator(selector).first().waitFor();
    if (typeInto) {
      await page.locator(typeInto).first().click();
      await page.keyboard.type('海');
    }
    for (const [index, selector] of layers.entries()) {
      await page.keyboard.press('Escape');
      await page.locator(selector).first().waitFor({ state: 'detached', timeout: 2_000 });
      for (const below of layers.slice(index + 1)) {
        expect(await page.locator(below).count(), `${below} stays open under ${selector}`).toBeGreaterThan(0);
      }
    }
    // a press on the empty stage leaves a clean canvas for the next case
    await page.mouse.click(page.viewportSize()!.width - 60, 80);
  });
});
