import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import type { DesktopApp } from '../harness/desktop';
import { waitFor } from '../harness/processes';
import { closeThroughExitConfirm, waitForReading } from '../harness/workspace';
import { cloudPortFreeFor, useDesktopSuite } from '../harness/suite';

const cloudPortFree = await cloudPortFreeFor('canvas chrome test');

const ACCOUNT = 'chrome@example.com';
const PASSWORD = 'chrome-pass';
const CTRL = '\uE009';
const SHIFT = '\uE008';

interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

const boxOf = (app: DesktopApp, selector: string) =>
  app.driver.execute<Box | null>(
    `const element = document.querySelector(arguments[0]);
     if (!element) return null;
     const box = element.getBoundingClientRect();
     return { x: box.left, y: box.top, width: box.width, height: box.height };`,
    [selector],
  );

const centreOf = (box: Box) => ({ x: box.x + box.width / 2, y: box.y + box.height / 2 });

const nodeSelector = (id: string) => `[data-testid="canvas-node"][data-node-id="${id}"]`;

/** A point where the empty stage itself takes the press. */
const emptyStagePoint = (app: DesktopApp) =>
  app.driver.execute<{ x: number; y: number } | null>(
    `const stage = document.querySelector('[data-testid="canvas-stage"]');
     for (let y = innerHeight - 40; y > 40; y -= 20) {
       for (let x = innerWidth - 40; x > 40; x -= 20) {
         if (document.elementFromPoint(x, y) === stage) return { x, y };
       }
     }
     return null;`,
  );

// Records whether the page saw each kind of input as trusted (sent by the host, not by a script).
const recordTrust = `
  window.__zelkTrust = {};
  for (const type of ['pointerdown', 'pointermove', 'keydown', 'wheel']) {
    window.addEventListener(type, (event) => {
      const seen = window.__zelkTrust[type] ?? [];
      seen.push(event.isTrusted);
      window.__zelkTrust[type] = seen;
    }, true);
  }
  return null;`;

describe.skipIf(!cloudPortFree)('the canvas chrome on the desktop host', () => {
  const suite = useDesktopSuite({ account: { account: ACCOUNT, password: PASSWORD }, dataFolder: 'chrome-data' });

  it('adds two cards from the rail, connects them by dragging, undoes and redoes, and keeps it all over a restart', async () => {
    const { app: first, reading: start } = await suite.launchSignedIn();
    const file = join(suite.dataHome, 'com.zelk.studio', 'workspace', String(start.projectId), 'project.json');
    await first.driver.execute(recordTrust);

    for (const count of [1, 2]) {
      await first.driver.click('[title="添加节点"]');
      await first.driver.click('[data-testid="add-node-text"]');
      await waitForReading(first, `${count} cards`, (reading) => reading.nodes.length === count);
    }
    const twoCards = await waitForReading(first, 'two drawn cards', () => true);
    const [a, b] = twoCards.nodes;
    expect([a.x, a.y]).not.toEqual([b.x, b.y]);

    // the handle shows on the only selected card: select the first one with a click
    const firstCard = centreOf((await boxOf(first, nodeSelector(a.id)))!);
    await first.driver.pointerDrag(firstCard, firstCard, { steps: 1 });
    const handleSelector = `${nodeSelector(a.id)} [data-testid="canvas-node-handle-right"]`;
    await waitFor(
      async () =>
        (await first.driver.execute<true | null>(
          `const handle = document.querySelector(arguments[0]);
           const box = handle.getBoundingClientRect();
           const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
           return hit && handle.contains(hit) ? true : undefined;`,
          [handleSelector],
        )) ?? undefined,
      'the first card selected, its handle taking presses',
    );
    // from the first card's right handle onto the second card, in small moves past the dead zones
    const handle = await boxOf(first, handleSelector);
    const target = await boxOf(first, nodeSelector(b.id));
    expect(handle).not.toBeNull();
    expect(target).not.toBeNull();
    await first.driver.pointerDrag(centreOf(handle!), centreOf(target!), { steps: 16 });
    const connected = await waitForReading(first, 'the edge', (reading) => reading.edges.length === 1);
    expect(connected.edges[0]).toMatchObject({ source: a.id, target: b.id });

    // a click on the empty stage takes the focus out of the card's text
    const empty = await emptyStagePoint(first);
    expect(empty).not.toBeNull();
    await first.driver.pointerDrag(empty!, empty!, { steps: 1 });
    await first.driver.keyChord([CTRL, 'z']);
    await waitForReading(
      first,
      'the edge undone',
      (reading) => reading.edges.length === 0 && reading.nodes.length === 2,
    );
    await first.driver.keyChord([CTRL, 'z']);
    await waitForReading(first, 'the second card undone', (reading) => reading.nodes.length === 1);
    await first.driver.keyChord([CTRL, SHIFT, 'z']);
    await waitForReading(first, 'the second card back', (reading) => reading.nodes.length === 2);
    await first.driver.keyChord([CTRL, SHIFT, 'z']);
    const redone = await waitForReading(first, 'the edge back', (reading) => reading.edges.length === 1);

    const saved = await waitFor(
      async () => {
        const text = await readFile(file, 'utf8').catch(() => '');
        const snapshot = text ? JSON.parse(text) : null;
        return snapshot?.nodes.length === 2 && snapshot.edges.length === 1 ? snapshot : undefined;
      },
      'project.json with both cards and the edge',
      10_000,
      25,
    );
    expect(saved.edges[0]).toMatchObject({ source: a.id, target: b.id });

    // the wheel pans the view: the stored view moves with it
    const stage = await boxOf(first, '[data-testid="canvas-stage"]');
    await first.driver.wheel({ x: stage!.x + stage!.width * 0.7, y: stage!.y + stage!.height * 0.7 }, { x: 0, y: 120 });
    const panned = await waitForReading(
      first,
      'the view moved by the wheel',
      (reading) => reading.viewport.centerY !== redone.viewport.centerY,
    );
    const trust = await first.driver.execute<Record<string, boolean[]>>('return window.__zelkTrust');
    for (const type of ['pointerdown', 'pointermove', 'keydown', 'wheel']) {
      expect(trust[type]?.length, type).toBeGreaterThan(0);
      expect(trust[type].every(Boolean), type).toBe(true);
    }
    await waitFor(async () => {
      const snapshot = JSON.parse(await readFile(file, 'utf8'));
      return snapshot.viewport.centerY === panned.viewport.centerY ? true : undefined;
    }, 'the moved view saved');

    await closeThroughExitConfirm(first);

    const { app: second } = await suite.launchSignedIn();
    const back = await waitForReading(
      second,
      'the cards, the edge and the view',
      (reading) => reading.edges.length === 1,
    );
    expect(back.nodes.map((node) => node.id)).toEqual([a.id, b.id]);
    expect(back.edges[0]).toMatchObject({ source: a.id, target: b.id });
    expect(back.viewport.zoom).toBe(panned.viewport.zoom);
    expect(back.viewport.centerX).toBeCloseTo(panned.viewport.centerX, 6);
    expect(back.viewport.centerY).toBeCloseTo(panned.viewport.centerY, 6);
    const drawn = await second.driver.execute<string[]>(
      'return [...document.querySelectorAll(\'[data-testid="canvas-node"]\')].map((node) => node.dataset.nodeId)',
    );
    expect(drawn).toEqual([a.id, b.id]);
    expect(
      await second.driver.execute<number>('return document.querySelectorAll(\'[data-testid="canvas-edge"]\').length'),
    ).toBe(1);
  }, 180_000);
});
