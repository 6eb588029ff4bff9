import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createFakeShell, setShellBridge } from '../shell';
import {
  countHandledKeys,
  KEY_PRESSES_SEEN_COMMAND,
  keysTypedSoFarHandled,
  resetHandledKeysForTests,
} from './pendingKeys';

// The window's count, and the keys the web view hands the page before it answers (keys on their way).
let windowCount = 0;
let deliveredBeforeAnswer = 0;
const press = (times = 1) => {
  for (let index = 0; index < times; index += 1) window.dispatchEvent(new KeyboardEvent('keydown', { key: 'a' }));
};
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
const settles = async (wait: Promise<void>, withinMs: number) =>
  Promise.race([wait.then(() => true), sleep(withinMs).then(() => false)]);
/** Past the quiet measure of the difference between the counts. */
const measured = () => sleep(300);

beforeEach(() => {
  resetHandledKeysForTests();
  windowCount = 0;
  deliveredBeforeAnswer = 0;
  const shell = createFakeShell();
  shell.handle(KEY_PRESSES_SEEN_COMMAND, () => {
    press(deliveredBeforeAnswer);
    deliveredBeforeAnswer = 0;
    return windowCount;
  });
  setShellBridge(shell);
});
afterEach(() => {
  resetHandledKeysForTests();
  setShellBridge(null);
});

describe('waiting for keys typed before a press', () => {
  it.each([
    // typed keys / keys the window never counted (automation, or before the page loaded)
    ['typed keys only', 0, 0],
    ['keys typed by automation before', 37, 0],
    ['keys typed before the page loaded', 0, 6],
  ])(
    'with %s, ends once the page has handled the keys pressed before it, not before',
    async (_n, automation, early) => {
      windowCount = early;
      countHandledKeys();
      press(automation);
      await measured();
      // ten keys typed, four handled, one more on its way when Generate asks
      windowCount += 10;
      press(4);
      deliveredBeforeAnswer = 1;
      const wait = keysTypedSoFarHandled();
      expect(await settles(wait, 100)).toBe(false);
      press(4);
      expect(await settles(wait, 100)).toBe(false);
      press(1);
      expect(await settles(wait, 100)).toBe(true);
    },
  );

  it('is not ended early by a measure taken while keys were still on their way', async () => {
    countHandledKeys();
    await measured();
    windowCount = 10;
    press(4);
    // typing paused on the page while six keys still wait in the window
    await measured();
    const wait = keysTypedSoFarHandled();
    press(5);
    expect(await settles(wait, 100)).toBe(false);
    press(1);
    expect(await settles(wait, 100)).toBe(true);
  });

  it('ends at once outside the desktop window', async () => {
    setShellBridge(null);
    countHandledKeys();
    press(2);
    expect(await settles(keysTypedSoFarHandled(), 50)).toBe(true);
  });

  it('stops waiting for keys that never come, and measures the counts anew', { timeout: 10_000 }, async () => {
    countHandledKeys();
    await measured();
    windowCount = 3;
    deliveredBeforeAnswer = 1;
    const started = Date.now();
    await keysTypedSoFarHandled();
    expect(Date.now() - started).toBeGreaterThanOrEqual(2_900);
    await measured();
    windowCount = 4;
    press();
    deliveredBeforeAnswer = 0;
    expect(await settles(keysTypedSoFarHandled(), 50)).toBe(true);
  });
});
