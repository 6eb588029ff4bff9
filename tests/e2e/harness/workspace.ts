// Steps on the mounted workspace root of the desktop host, through the handle the page installs
// under automation only (window.__ZELK_CANVAS_AUTOMATION__).
import { signInOnDesktop } from './account';
import { launchDesktopApp, type DesktopApp, type DesktopOptions } from './desktop';
import { waitFor } from './processes';

export interface WorkspaceReading {
  projectId: string | null;
  nodes: Array<{ id: string; [field: string]: unknown }>;
  edges: Array<{ id: string; source: string; target: string }>;
  viewport: { zoom: number; centerX: number; centerY: number };
  zoom: number;
  inSyncProjectId: string | null;
}

const readScript = `
  const surface = window.__ZELK_CANVAS_AUTOMATION__;
  const workspace = surface && surface.workspace();
  return workspace ? workspace.read() : null;`;

export function readWorkspace(app: DesktopApp): Promise<WorkspaceReading | null> {
  return app.driver.execute<WorkspaceReading | null>(readScript);
}

/** Waits until the root is mounted and shows the store's current project. */
export function waitForWorkspace(app: DesktopApp): Promise<WorkspaceReading> {
  return waitFor(async () => {
    const reading = await readWorkspace(app);
    return reading && reading.inSyncProjectId !== null ? reading : undefined;
  }, 'the workspace root to show its project');
}

/** Waits until the root shows a reading that passes `accept`. */
export function waitForReading(
  app: DesktopApp,
  what: string,
  accept: (reading: WorkspaceReading) => boolean,
): Promise<WorkspaceReading> {
  return waitFor(async () => {
    const reading = await readWorkspace(app);
    return reading && accept(reading) ? reading : undefined;
  }, what);
}

/** Calls one method of the mounted root with JSON arguments. */
export async function callWorkspace(app: DesktopApp, method: string, ...args: unknown[]): Promise<void> {
  await app.driver.execute(
    `const [method, args] = arguments; window.__ZELK_CANVAS_AUTOMATION__.workspace()[method](...args); return null;`,
    [method, args],
  );
}

/** Calls one method of the mounted root and waits for the promise it answers. */
export async function callWorkspaceAsync<T>(app: DesktopApp, method: string, ...args: unknown[]): Promise<T> {
  const outcome = await app.driver.executeAsync<{ ok: boolean; value?: T; error?: string }>(
    `const [method, args, done] = arguments;
     Promise.resolve()
       .then(() => window.__ZELK_CANVAS_AUTOMATION__.workspace()[method](...args))
       .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String((error && error.message) || error) }));`,
    [method, args],
  );
  if (!outcome.ok) throw new Error(`${method} failed: ${outcome.error}`);
  return outcome.value as T;
}

/** Launches the host, signs in through the card and waits for the workspace to show its project. */
export async function launchSignedInWorkspace(
  options: DesktopOptions,
  account: string,
  password: string,
): Promise<{ app: DesktopApp; reading: WorkspaceReading }> {
  const app = await launchDesktopApp(options);
  try {
    await signInOnDesktop(app, account, password);
    return { app, reading: await waitForWorkspace(app) };
  } catch (error) {
    await app.close().catch(() => undefined);
    throw error;
  }
}
