// Keys typed by hand into a node's note on a busy machine, with a click away right after: every
// character typed before the click stays in the note.
import { execFileSync } from 'node:child_process';
import { mkdir } from 'node:fs/promises';
import { availableParallelism } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { startProcess, waitFor, type Running } from '../harness/processes';
import { clickWhenSteady } from '../harness/steady';
import { callWorkspace, cardSelector, readNode, showView, waitForReading } from '../harness/workspace';
import { xinputFor } from '../harness/xinput';
import { cloudPortFreeFor, useDesktopSuite } from '../harness/suite';

const cloudPortFree = await cloudPortFreeFor('typing under load test');

const NOTE_TEXT = '[data-node-note-root="true"] textarea';
const TYPED = 'note typed while busy 23';
/** A project of a realistic size in view below the note: the canvas redraw per key is what falls behind. */
const otherCards = Array.from({ length: 199 }, (_, index) => ({
  id: `t${index}`,
  type: 'text',
  x: -3000 + (index % 20) * 300,
  y: 360 + Math.floor(index / 20) * 220,
  width: 280,
  height: 200,
  content: `card ${index}`,
}));

/** One spinning shell per core, so the page is as slow as on a loaded machine. */
const startBusyLoops = (): Running[] =>
  Array.from({ length: availableParallelism() }, () => startProcess('sh', ['-c', 'while :; do :; done']));

describe.skipIf(!cloudPortFree)('typing on a busy machine', () => {
  const suite = useDesktopSuite({
    account: { account: 'busy@example.com', password: 'busy-pass' },
    dataFolder: 'busy-data',
  });

  it('keeps every character typed into a note before a click away', async () => {
    const { app, reading } = await suite.launchSignedIn();
    // a note needs something to mark: a small picture in the project
    const images = join(suite.dataHome, 'com.zelk.studio', 'workspace', String(reading.projectId), 'assets', 'images');
    await mkdir(images, { recursive: true });
    execFileSync('ffmpeg', [
      ...['-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'color=c=0x204060:s=400x300'],
      ...['-frames:v', '1', join(images, 'grey.png')],
    ]);
    await callWorkspace(app, 'setNodes', [
      { id: 'pic', type: 'image', x: 0, y: 0, width: 400, height: 300, content: 'assets/images/grey.png', name: 'pic' },
      ...otherCards,
    ]);
    await showView(app, { zoom: 0.6, centerX: 200, centerY: 300 });
    await clickWhenSteady(app, cardSelector('pic'));
    await waitForReading(
      app,
      'the selection',
      (state) => (state as { selectedNodeIds?: string[] }).selectedNodeIds?.[0] === 'pic',
    );
    await app.driver.keyChord(['n']);
    const x = await xinputFor(app);
    const field = await waitFor(() => x.centreOf(NOTE_TEXT).then((point) => point ?? undefined), 'the note text');
    await x.click(field);
    await waitFor(
      async () => ((await app.driver.hasXPath('//textarea[@data-note-text-editing="true"]')) ? true : undefined),
      'the note text in editing',
    );

    const busy = startBusyLoops();
    try {
      await x.type(TYPED.slice(0, 23), 20);
      // the user's own pause before clicking away; what the test waits for comes after
      await new Promise((resolve) => setTimeout(resolve, 500));
      await x.click({ x: field.x, y: field.y + 500 });
      const kept = await waitFor(
        async () => {
          const node = await readNode<{ id: string; noteData?: { text?: string } }>(app, 'pic');
          const text = node?.noteData?.text ?? '';
          return text.length >= 23 ? text : undefined;
        },
        'the typed note',
        20_000,
      ).catch(async () => (await readNode<{ id: string; noteData?: { text?: string } }>(app, 'pic'))?.noteData?.text);
      expect(kept).toBe(TYPED.slice(0, 23));
    } finally {
      await Promise.all(busy.map((loop) => loop.stop()));
    }
  });
});
