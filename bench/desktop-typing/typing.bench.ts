// Typing in the desktop host through the X server: 300 characters into a card's prompt, and into a
// card's note, with 200 cards on the canvas, against the same 300 characters into a bare text field
// of the same page.
// Each key is pressed by its own xdotool call at a steady pace, its press time taken on the wall
// clock just before; it is on screen at the first frame after the page changed (page time turned
// into wall-clock time). Reported: the p95 of press to screen,
// the ratio card / bare field (target ≤ 1.5) and whether every character arrived.
import { execFile, execFileSync } from 'node:child_process';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, expect, it } from 'vitest';
import type { DesktopApp } from '../../tests/e2e/harness/desktop';
import { waitFor } from '../../tests/e2e/harness/processes';
import { cloudPortFreeFor, startDesktopSuite, type DesktopSuite } from '../../tests/e2e/harness/suite';
import { callWorkspace } from '../../tests/e2e/harness/workspace';
import { xinputFor, type XInput } from '../../tests/e2e/harness/xinput';

const CARDS = 200;
const KEY_GAP_MS = 25;
const WORDS = 'the quick brown fox jumps over a lazy dog near the river bank at dawn ';
const TEXT = WORDS.repeat(Math.ceil(300 / WORDS.length)).slice(0, 300);
const ACCOUNT = 'typing-bench@example.com';
const PASSWORD = 'typing-bench-pass';

let suite: DesktopSuite;
let app: DesktopApp;
let input: XInput;
let projectId: string;

const cloudPortFree = await cloudPortFreeFor('the typing bench');

beforeAll(async () => {
  if (!cloudPortFree) return;
  suite = await startDesktopSuite({
    account: { account: ACCOUNT, password: PASSWORD },
    dataFolder: 'typing-bench-data',
  });
  const launched = await suite.launchSignedIn();
  app = launched.app;
  projectId = String(launched.reading.projectId);
  input = await xinputFor(app);
}, 120_000);
afterAll(async () => {
  await suite?.stop();
});

// Runs in the page: per character, the wall-clock time its frame was drawn.
const recordScript = `
  const target = document.querySelector(arguments[0]);
  const record = { shown: [] };
  window.__typingRecord = record;
  target.addEventListener('input', () => {
    requestAnimationFrame(() => setTimeout(() => record.shown.push(performance.timeOrigin + performance.now()), 0));
  });
  return null;`;

const run = promisify(execFile);

/** Presses the characters one by one, KEY_GAP_MS apart; answers each press's wall-clock time. */
async function pressEach(text: string): Promise<number[]> {
  const env = { ...process.env, DISPLAY: app.display };
  const pressed: number[] = [];
  let next = Date.now();
  for (const character of text) {
    const wait = next - Date.now();
    if (wait > 0) await new Promise((resolve) => setTimeout(resolve, wait));
    pressed.push(Date.now());
    await run('xdotool', ['key', '--clearmodifiers', character === ' ' ? 'space' : character], { env });
    next = Math.max(next + KEY_GAP_MS, Date.now());
  }
  return pressed;
}

async function typeInto(
  selector: string,
  read: string,
): Promise<{ p95: number; median: number; whole: boolean; paceMs: number }> {
  await app.driver.execute(recordScript, [selector]);
  const centre = await input.centreOf(selector);
  if (!centre) throw new Error(`${selector} is not in the page`);
  await input.click(centre);
  // the keys start once the click has put the caret in the field (a note takes text after a click)
  await waitFor(
    async () =>
      (await app.driver.execute<boolean>(
        'const el = document.querySelector(arguments[0]); return !!el && document.activeElement === el && !el.readOnly;',
        [selector],
      )) || undefined,
    'the caret in the field',
  );
  const pressed = await pressEach(TEXT);
  const text = await waitFor(
    async () => {
      const value = await app.driver.execute<string>(read, [selector]);
      const { shown } = await app.driver.execute<{ shown: number[] }>('return window.__typingRecord');
      return value.length >= TEXT.length && shown.length >= TEXT.length ? value : undefined;
    },
    'every character on screen',
    120_000,
  ).catch(async () => app.driver.execute<string>(read, [selector]));
  const { shown } = await app.driver.execute<{ shown: number[] }>('return window.__typingRecord');
  const latencies = shown.map((at, index) => at - pressed[index]).sort((a, b) => a - b);
  const pick = (q: number) => latencies[Math.min(latencies.length - 1, Math.floor(latencies.length * q))];
  const paceMs = (pressed.at(-1)! - pressed[0]) / (pressed.length - 1);
  return { p95: pick(0.95), median: pick(0.5), whole: text === TEXT, paceMs };
}

/** The same characters into a plain input laid over the page (made once, emptied before each run). */
async function typeIntoBareField() {
  await app.driver.execute(
    `let field = document.getElementById('typing-bench-bare');
     if (!field) {
       field = document.createElement('input');
       field.id = 'typing-bench-bare';
       field.style.cssText = 'position:fixed;top:8px;left:50%;width:480px;z-index:2147483647';
       document.body.append(field);
     }
     field.value = '';
     return null;`,
  );
  return typeInto('#typing-bench-bare', 'return document.querySelector(arguments[0]).value');
}

const cardsAround = () =>
  Array.from({ length: CARDS }, (_, index) => ({
    id: `t${index}`,
    type: index % 2 === 0 ? 'text' : 'image',
    x: (index % 20) * 420 - 4200,
    y: Math.floor(index / 20) * 300 + 400,
    width: 360,
    height: 220,
    content: index % 2 === 0 ? `第 ${index} 段文字` : '',
  }));

it.skipIf(!cloudPortFree)('typing into a card prompt with 200 cards and into a bare field', async () => {
  await callWorkspace(app, 'setNodes', [
    ...cardsAround(),
    { id: 'typed', type: 'image', x: 0, y: 0, width: 400, height: 300 },
  ]);
  await callWorkspace(app, 'showViewport', { zoom: 0.5, centerX: 200, centerY: 400 });
  const card = '[data-testid="canvas-node"][data-node-id="typed"]';
  await waitFor(async () => ((await input.centreOf(card)) ? true : undefined), 'the card');
  await new Promise((resolve) => setTimeout(resolve, 500)); // the view settles before the click
  await input.click((await input.centreOf(card))!);
  const editor = `${card} [data-testid="canvas-node-prompt-input"]`;
  await waitFor(async () => ((await input.centreOf(editor)) ? true : undefined), 'the prompt editor');
  const inCard = await typeInto(editor, 'return document.querySelector(arguments[0]).textContent');

  const bare = await typeIntoBareField();

  const ratio = inCard.p95 / bare.p95;
  console.log(
    `desktop typing, ${TEXT.length} characters (at least ${KEY_GAP_MS} ms apart; pace ${inCard.paceMs.toFixed(0)} / ${bare.paceMs.toFixed(0)} ms): card prompt with ${CARDS} cards ` +
      `p95 ${inCard.p95.toFixed(1)} ms (median ${inCard.median.toFixed(1)}), whole: ${inCard.whole}; ` +
      `bare field p95 ${bare.p95.toFixed(1)} ms (median ${bare.median.toFixed(1)}), whole: ${bare.whole}; ` +
      `ratio ${ratio.toFixed(2)} (target ≤ 1.5)`,
  );
  expect(bare.whole).toBe(true);
});

it.skipIf(!cloudPortFree)('typing into a card note with 200 cards and into a bare field', async () => {
  // a note needs something to mark: a small picture in the project
  const images = join(suite.dataHome, 'com.zelk.studio', 'workspace', projectId, 'assets', 'images');
  await mkdir(images, { recursive: true });
  execFileSync('ffmpeg', [
    ...['-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'color=c=0x204060:s=400x300'],
    ...['-frames:v', '1', join(images, 'grey.png')],
  ]);
  const pic = { id: 'noted', type: 'image', x: 0, y: 0, width: 400, height: 300, content: 'assets/images/grey.png' };
  await callWorkspace(app, 'setNodes', [...cardsAround(), pic]);
  await callWorkspace(app, 'showViewport', { zoom: 0.6, centerX: 200, centerY: 300 });
  const card = '[data-testid="canvas-node"][data-node-id="noted"]';
  await waitFor(async () => ((await input.centreOf(card)) ? true : undefined), 'the card');
  await new Promise((resolve) => setTimeout(resolve, 500)); // the view settles before the click
  await input.click((await input.centreOf(card))!);
  await input.key('n');
  const note = '[data-node-note-root="true"] textarea';
  await waitFor(async () => ((await input.centreOf(note)) ? true : undefined), 'the note');
  const inNote = await typeInto(note, 'return document.querySelector(arguments[0]).value');
  const bare = await typeIntoBareField();

  const ratio = inNote.p95 / bare.p95;
  console.log(
    `desktop typing, ${TEXT.length} characters (at least ${KEY_GAP_MS} ms apart; pace ${inNote.paceMs.toFixed(0)} / ${bare.paceMs.toFixed(0)} ms): card note with ${CARDS} cards ` +
      `p95 ${inNote.p95.toFixed(1)} ms (median ${inNote.median.toFixed(1)}), whole: ${inNote.whole}; ` +
      `bare field p95 ${bare.p95.toFixed(1)} ms (median ${bare.median.toFixed(1)}), whole: ${bare.whole}; ` +
      `ratio ${ratio.toFixed(2)} (target ≤ 1.5)`,
  );
  expect(bare.whole).toBe(true);
  expect(inNote.whole).toBe(true);
});
