import { describe, expect, it } from 'vitest';
import { waitForTestId } from '../harness/account';
import { waitFor } from '../harness/processes';
import { callWorkspace, chooseMenuEntry, closeThroughExitConfirm, waitForReading } from '../harness/workspace';
import { xinputFor } from '../harness/xinput';
import { cloudPortFreeFor, useDesktopSuite } from '../harness/suite';

const ACCOUNT = 'lock@example.com';
const PASSWORD = 'lock-pass';
const PROJECT_PASSWORD = 'p4ss';
const UNLOCK = 'project-unlock-dialog';

const cloudPortFree = await cloudPortFreeFor('project lock test');

const focusInsideDialog = `return !!document.activeElement && !!document.activeElement.closest('[data-testid="${UNLOCK}"]');`;

describe.skipIf(!cloudPortFree)('a locked project after a restart', () => {
  const suite = useDesktopSuite({
    account: { account: ACCOUNT, password: PASSWORD },
    keyring: true,
    dataFolder: 'project-lock-data',
  });

  it('draws nothing of its canvas behind the prompt, keeps Tab and Ctrl+J inside it, and unlocks on Enter', async () => {
    const { app: first } = await suite.launchSignedIn();
    await callWorkspace(first, 'setNodes', [
      { id: 'n-secret', type: 'text', x: 0, y: 0, name: 'SECRET-NAME', content: 'SECRET-CARD-TEXT' },
    ]);
    await waitFor(
      async () =>
        (await first.driver.execute<boolean>('return !!document.querySelector(\'[data-node-id="n-secret"]\')'))
          ? true
          : undefined,
      'the card',
    );
    // the lock dialog's field has the focus; Enter saves the password
    await chooseMenuEntry(first, '当前项目加锁');
    await waitForTestId(first, 'project-lock-dialog');
    const keys = await xinputFor(first);
    await keys.type(PROJECT_PASSWORD);
    await keys.key('Return');
    await waitFor(
      async () =>
        (await first.driver.execute<boolean>('return !document.querySelector(\'[data-testid="project-lock-dialog"]\')'))
          ? true
          : undefined,
      'the lock dialog to close on Enter',
    );
    await closeThroughExitConfirm(first);

    const second = await suite.launch();
    await waitForTestId(second, UNLOCK);
    await waitForReading(second, 'the locked project on the canvas', (reading) =>
      reading.nodes.some((node) => node.id === 'n-secret'),
    );
    const hidden = await second.driver.execute<{ cards: number; text: string }>(
      'return { cards: document.querySelectorAll("[data-node-id]").length, text: document.body.innerText };',
    );
    expect(hidden.cards).toBe(0);
    expect(hidden.text).not.toContain('SECRET');

    const input = await xinputFor(second);
    for (let press = 0; press < 4; press += 1) {
      await input.key(press % 2 === 0 ? 'Tab' : 'shift+Tab');
      // poll: the key reaches the page after xdotool returns
      await waitFor(
        async () => ((await second.driver.execute<boolean>(focusInsideDialog)) ? true : undefined),
        'the focus inside the prompt',
      );
    }
    await input.key('ctrl+j');
    // Tab, Shift+Tab twice over lead back to the field: the password and Enter follow, in order
    expect(
      await second.driver.execute<boolean>(
        `return document.activeElement === document.querySelector('[data-testid="${UNLOCK}"] input');`,
      ),
    ).toBe(true);
    await input.type(PROJECT_PASSWORD);
    await input.key('Return');
    await waitFor(
      async () =>
        (await second.driver.execute<boolean>('return !!document.querySelector(\'[data-node-id="n-secret"]\')'))
          ? true
          : undefined,
      'the card once unlocked',
    );
    expect(await second.driver.execute<boolean>(`return !document.querySelector('[data-testid="${UNLOCK}"]')`)).toBe(
      true,
    );
    expect(
      await second.driver.execute<boolean>('return !document.querySelector(\'[data-testid="copilot-sidebar"]\')'),
    ).toBe(true);
  }, 240_000);
});
