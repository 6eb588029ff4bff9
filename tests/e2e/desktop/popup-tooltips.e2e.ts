// Tooltips of popup triggers on the real host: a click on a titled button that opens a popup, made
// at once after the pointer arrives (before the page has told the host about the title), leaves no
// tooltip over the popup; a press on a bare spot keeps no later tooltip of a titled element away.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { DesktopApp } from '../harness/desktop';
import { runTool, waitFor } from '../harness/processes';
import { clickWhenSteady } from '../harness/steady';
import { cloudPortFreeFor, useDesktopSuite } from '../harness/suite';
import { cardSelector, callWorkspace, readNode, showView } from '../harness/workspace';
import { xinputFor, type Point, type XInput } from '../harness/xinput';

const cloudPortFree = await cloudPortFreeFor('desktop popup tooltip test');

const ACCOUNT = 'tips@example.com';
const PASSWORD = 'tips-pass';
const MENU = '[data-testid="zelk-menu"]';
const REST = { x: 250, y: 150 };
// The host shows a tooltip half a second after the last motion; a late title adds its own delay.
const TOOLTIP_ABSENT_FOR_MS = 2_500;
const TOOLTIP_SHOWN_WITHIN_MS = 20_000;

/** How many top-level windows are mapped: the app window, and one more while a tooltip shows. */
async function mappedWindows(app: DesktopApp): Promise<number> {
  const { stdout } = await runTool('xwininfo', ['-root', '-children', '-display', app.display]);
  const states = await Promise.all(
    [...stdout.matchAll(/^\s+(0x[0-9a-f]+)/gm)].map(async ([, id]) => {
      const info = await runTool('xwininfo', ['-id', id!, '-display', app.display]).catch(() => null);
      return info !== null && info.stdout.includes('Map State: IsViewable');
    }),
  );
  return states.filter(Boolean).length;
}

/** Polls for `ms`; answers whether a window beyond `baseline` was mapped at any poll. */
async function tooltipSeenWithin(app: DesktopApp, baseline: number, ms: number): Promise<boolean> {
  const until = Date.now() + ms;
  do {
    if ((await mappedWindows(app)) > baseline) return true;
  } while (Date.now() < until);
  return false;
}

const hoversTitled = (app: DesktopApp) =>
  app.driver.execute<boolean>(
    "return [...document.querySelectorAll(':hover')].some((element) => element.hasAttribute('title'))",
  );

/** Parks the pointer off every titled element and waits until the page and the screen agree. */
async function park(app: DesktopApp, input: XInput, baseline: number): Promise<void> {
  await input.move(REST);
  await waitFor(async () => ((await hoversTitled(app)) ? undefined : true), 'the pointer off every titled element');
  await waitFor(async () => ((await mappedWindows(app)) <= baseline ? true : undefined), 'no tooltip shown');
}

const present = (app: DesktopApp, selector: string) =>
  app.driver.execute<boolean>('return document.querySelector(arguments[0]) !== null', [selector]);

async function waitPresent(app: DesktopApp, selector: string, want = true): Promise<void> {
  await waitFor(async () => ((await present(app, selector)) === want ? true : undefined), `${selector}: ${want}`);
}

async function centreOf(input: XInput, selector: string): Promise<Point> {
  return waitFor(async () => (await input.centreOf(selector)) ?? undefined, `the centre of ${selector}`);
}

/** One card on an empty canvas at a fixed view, selected by a click so its prompt bar shows. */
async function placeSelected(app: DesktopApp, node: Record<string, unknown> & { id: string }): Promise<void> {
  await callWorkspace(app, 'setNodes', [{ x: 400, y: 300, width: 360, height: 160, ...node }]);
  await showView(app, { zoom: 1, centerX: 400, centerY: 330 });
  await waitFor(async () => ((await readNode(app, node.id)) ? true : undefined), `the node ${node.id}`);
  await clickWhenSteady(app, cardSelector(node.id));
}

interface Case {
  name: string;
  /** Brings the trigger on screen; answers its selector and the popup's. */
  prepare(app: DesktopApp): Promise<{ trigger: string; popup: string }>;
  close(app: DesktopApp, input: XInput): Promise<void>;
}

const CASES: Case[] = [
  {
    name: 'the account menu from the rail',
    prepare: async () => ({ trigger: '[data-testid="rail-account"]', popup: MENU }),
    close: async (_app, input) => input.key('Escape'),
  },
  {
    name: 'the audio workbench from an audio card',
    prepare: async (app) => {
      await placeSelected(app, { id: 'tips-audio', type: 'audio', name: '配乐', generationModelId: 'suno-5.5' });
      return { trigger: '[data-testid="canvas-audio-workbench"]', popup: '[data-testid="audio-node-workbench"]' };
    },
    close: async (_app, input) => input.key('Escape'),
  },
  {
    name: 'the model list from a card’s model name',
    prepare: async (app) => {
      await placeSelected(app, { id: 'tips-image', type: 'image', name: '海报' });
      return {
        trigger: '[data-testid="canvas-node-model-button"]',
        popup: '[data-testid="canvas-node-model-dropdown"]',
      };
    },
    close: async (_app, input) => input.key('Escape'),
  },
];

describe.skipIf(!cloudPortFree)('tooltips of popup triggers', () => {
  const suite = useDesktopSuite({ account: { account: ACCOUNT, password: PASSWORD }, dataFolder: 'popup-tooltips' });
  let app: DesktopApp;
  let input: XInput;
  let baseline: number;

  beforeAll(async () => {
    ({ app } = await suite.launchSignedIn());
    input = await xinputFor(app);
    await input.move(REST);
    baseline = await mappedWindows(app);
  }, 90_000);
  afterAll(async () => app?.close());

  it.each(CASES)(
    'a click at once after arriving leaves no tooltip over $name',
    async ({ prepare, close }) => {
      const { trigger, popup } = await prepare(app);
      const at = await centreOf(input, trigger);
      await park(app, input, baseline);
      // the pointer arrives and presses in one go, as a hand that knows where the button is
      await input.click(at);
      await waitPresent(app, popup);
      expect(await tooltipSeenWithin(app, baseline, TOOLTIP_ABSENT_FOR_MS), 'a tooltip over the popup').toBe(false);
      await close(app, input);
      await waitPresent(app, popup, false);
    },
    60_000,
  );

  it('a press on a bare spot keeps no tooltip of a titled element reached later away', async () => {
    const history = await centreOf(input, '[data-testid="toolbar-rail"] button[title="历史记录"]');
    await park(app, input, baseline);
    await input.click(REST);
    await input.move(history);
    expect(await tooltipSeenWithin(app, baseline, TOOLTIP_SHOWN_WITHIN_MS), 'the history tooltip').toBe(true);
  }, 60_000);
});
