import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { waitFor } from '../harness/processes';
import { callWorkspace, readWorkspace, showView } from '../harness/workspace';
import { cloudPortFreeFor, useDesktopSuite } from '../harness/suite';

const cloudPortFree = await cloudPortFreeFor('workspace root test');

const ACCOUNT = 'root@example.com';
const PASSWORD = 'root-pass';
const VIEW = { zoom: 1.5, centerX: 320, centerY: -140 };

describe.skipIf(!cloudPortFree)('the workspace root on the desktop host', () => {
  const suite = useDesktopSuite({ account: { account: ACCOUNT, password: PASSWORD }, dataFolder: 'root-data' });

  it('saves an edit by itself and shows it at the stored view after the host is killed', async () => {
    const { app: first, reading: start } = await suite.launchSignedIn();
    const file = join(suite.dataHome, 'com.zelk.studio', 'workspace', String(start.projectId), 'project.json');

    await callWorkspace(first, 'setNodes', [
      { id: 'e2e-a', type: 'text', x: 300, y: -120, content: 'kept through a crash' },
      { id: 'e2e-b', type: 'image', x: 700, y: -120 },
    ]);
    await callWorkspace(first, 'setEdgesAndPersist', [
      { id: 'edge-e2e', source: 'e2e-a', target: 'e2e-b', sourceHandle: 'right', targetHandle: 'left' },
    ]);
    await showView(first, VIEW);
    const saved = await waitFor(
      async () => {
        const text = await readFile(file, 'utf8').catch(() => '');
        const snapshot = text ? JSON.parse(text) : null;
        return snapshot?.nodes.length === 2 && snapshot.viewport.zoom === VIEW.zoom ? { snapshot, text } : undefined;
      },
      // the autosave, not the exit: the host is killed below; how soon is the scheduler's own test
      'project.json with the edit',
      10_000,
      25,
    ).then(({ snapshot, text }) => {
      // the file keeps its two-space layout, whoever lays it out
      expect(text).toBe(JSON.stringify(snapshot, null, 2));
      return snapshot;
    });
    expect(saved.edges.map((edge: { id: string }) => edge.id)).toEqual(['edge-e2e']);
    expect(saved.viewport).toEqual(VIEW);

    await first.kill();

    const { app: second } = await suite.launchSignedIn();
    const shown = await waitFor(async () => {
      const reading = await readWorkspace(second);
      return reading && reading.zoom === VIEW.zoom ? reading : undefined;
    }, 'the stored view');
    expect(shown.nodes.map((node) => node.id)).toEqual(['e2e-a', 'e2e-b']);
    expect(shown.nodes[0].content).toBe('kept through a crash');
    expect(shown.viewport.zoom).toBe(VIEW.zoom);
    expect(shown.viewport.centerX).toBeCloseTo(VIEW.centerX, 6);
    expect(shown.viewport.centerY).toBeCloseTo(VIEW.centerY, 6);
    const drawn = await second.driver.execute<string[]>(
      'return [...document.querySelectorAll(\'[data-testid="canvas-node"]\')].map((node) => node.dataset.nodeId)',
    );
    expect(drawn).toEqual(['e2e-a', 'e2e-b']);
    expect(await second.driver.execute<string>('return document.title')).toBe('Zelk 2.9.2');
  }, 180_000);
});
