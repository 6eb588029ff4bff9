// Steps on the mounted workspace root of the desktop host, through the handle the page installs
// under automation only (window.__ZELK_CANVAS_AUTOMATION__).
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import type { DesktopApp } from './desktop';
import { waitFor } from './processes';
import { clickByHand, clickWhenSteady, steadyHitPoint, waitUntilAtRest } from './steady';
import { heldView, showViewUntilDrawn, viewIsDrawn, type CanvasView } from './view';
import { xinputFor } from './xinput';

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

/** A project's `project.json` in the app-local workspace as parsed JSON; null while absent or mid-write. */
export async function readProjectFile<T = WorkspaceReading>(app: DesktopApp, projectId: string): Promise<T | null> {
  const path = join(app.dataHome, 'com.zelk.studio', 'workspace', projectId, 'project.json');
  try {
    return JSON.parse(await readFile(path, 'utf8')) as T;
  } catch {
    return null;
  }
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

/** Shows this view and waits until it is drawn, so that what is measured next is where it stays. */
export function showView(app: DesktopApp, view: CanvasView): Promise<void> {
  return showViewUntilDrawn(
    {
      ask: (shown) => callWorkspace(app, 'showViewport', shown),
      isDrawn: (shown) => app.driver.execute<boolean>(`return (${viewIsDrawn.toString()})(arguments[0]);`, [shown]),
      held: (shown) => app.driver.execute<string | null>(`return (${heldView.toString()})(arguments[0]);`, [shown]),
    },
    view,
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

const marqueeScript = `
  const [ids, margin] = arguments;
  const boxes = ids.map((id) => document.querySelector('[data-node-id="' + id + '"]'));
  if (boxes.some((card) => !card)) return null;
  const rects = boxes.map((card) => card.getBoundingClientRect());
  const from = { x: Math.min(...rects.map((r) => r.left)) - margin, y: Math.min(...rects.map((r) => r.top)) - margin };
  const to = { x: Math.max(...rects.map((r) => r.right)) + margin, y: Math.max(...rects.map((r) => r.bottom)) + margin };
  const onEmptyStage = (point) => {
    const hit = document.elementFromPoint(point.x, point.y);
    return !!hit && !!hit.closest('[data-canvas-stage]') && !hit.closest('[data-node-id]');
  };
  return onEmptyStage(from) && onEmptyStage(to) ? { from, to } : null;`;

/**
 * Drags a marquee from the empty canvas around the cards, once the view shows them with empty
 * canvas at both corners (the chrome and the cards' own panels must not take the press).
 */
export async function selectByMarquee(app: DesktopApp, ids: string[], margin = 30): Promise<void> {
  const corners = await marqueeCorners(app, ids, margin);
  await app.driver.pointerDrag(corners.from, corners.to, { steps: 12 });
}

/** The corners of a marquee around the cards, once both lie on empty canvas. */
export function marqueeCorners(
  app: DesktopApp,
  ids: string[],
  margin = 30,
): Promise<{ from: { x: number; y: number }; to: { x: number; y: number } }> {
  return waitFor(
    async () =>
      (await app.driver.execute<{ from: { x: number; y: number }; to: { x: number; y: number } } | null>(
        marqueeScript,
        [ids, margin],
      )) ?? undefined,
    `empty canvas around ${ids.join(', ')}`,
  );
}

const storeScript = `
  const [projectId, assetId, path, mimeType, done] = arguments;
  window.__ZELK_PROJECTS_AUTOMATION__.projects
    .storeProjectAssetFromPath(projectId, assetId, path, mimeType)
    .then((stored) => done({ ok: true, value: stored }), (error) => done({ ok: false, error: String(error) }));`;

/** Stores a file of the data folder as project media, as an import by path does; answers its relative path. */
export async function storeProjectFile(
  app: DesktopApp,
  projectId: string,
  assetId: string,
  path: string,
  mimeType: string,
): Promise<string> {
  const outcome = await app.driver.executeAsync<{ ok: boolean; value?: { relativePath: string }; error?: string }>(
    storeScript,
    [projectId, assetId, path, mimeType],
  );
  if (!outcome.ok) throw new Error(`storing ${path} failed: ${outcome.error}`);
  return outcome.value!.relativePath;
}

/** Opens the account menu with its save settings expanded and clicks one of their entries. */
export async function chooseMenuEntry(app: DesktopApp, label: string): Promise<void> {
  const menuOpen = () => app.driver.execute<boolean>('return !!document.querySelector(\'[data-testid="zelk-menu"]\')');
  if (!(await menuOpen())) await app.driver.click('[data-testid="rail-account"]');
  await waitFor(async () => ((await menuOpen()) ? true : undefined), 'the account menu');
  const entry = `//*[@data-testid="zelk-menu"]//button[normalize-space(.)="${label}"]`;
  if (!(await app.driver.hasXPath(entry))) {
    await app.driver.clickXPath('//*[@data-testid="zelk-menu"]//button[.//span[normalize-space(.)="保存设置"]]');
  }
  // the menu grows to its content and moves to stay inside the window: the entry is clicked at rest
  await waitUntilAtRest(
    app,
    `const el = document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
     if (!el) return null;
     const r = el.getBoundingClientRect();
     return [r.left, r.top, r.width, r.height].join(',');`,
    [entry],
    `the menu entry "${label}" at rest`,
  );
  await app.driver.clickXPath(entry);
}

const exitConfirmShown = 'return document.querySelector(\'[data-testid="exit-confirm-dialog"]\') !== null';

/** Asks the window to close as its close button does and waits for the exit confirmation. */
export async function requestCloseUntilConfirm(app: DesktopApp): Promise<void> {
  await app.requestWindowClose();
  await waitFor(
    async () => ((await app.driver.execute<boolean>(exitConfirmShown)) ? true : undefined),
    'the exit confirmation',
  );
}

/**
 * Closes the window through the exit confirmation's "save and close", pressed through the X server,
 * and waits until it is gone. A press through the driver can go unanswered when the window it acts
 * on closes under it.
 */
export async function closeThroughExitConfirm(app: DesktopApp): Promise<void> {
  await requestCloseUntilConfirm(app);
  await clickByHand(app, await xinputFor(app), '[data-testid="exit-confirm-save-and-close"]');
  await waitFor(
    async () => ((await app.windowTitles()).some((title) => title.startsWith('Zelk')) ? undefined : true),
    'the window to close',
  );
  await app.close().catch(() => undefined);
}

/** The card of a node on the stage. */
export const cardSelector = (id: string) => `[data-node-id="${id}"][data-testid="canvas-node"]`;

const storyboardShownScript = `return !!document.querySelector('[data-testid="storyboard-surface"]')`;
const metScript = `
  const hit = document.elementFromPoint(arguments[0], arguments[1]);
  return hit ? hit.outerHTML.slice(0, 200) : 'no element';`;

/**
 * Double-clicks a doodle card through the X server until its storyboard editor shows, each time on
 * the card at rest and uncovered: a first try can meet a card still coming into view. A failure
 * names what the last double click met.
 */
export async function openStoryboardByHand(app: DesktopApp, nodeId: string): Promise<void> {
  const input = await xinputFor(app);
  let met = '';
  for (let attempt = 0; attempt < 3; attempt += 1) {
    const point = await steadyHitPoint(app, cardSelector(nodeId), 'the doodle card at rest and uncovered');
    await input.doubleClick(point);
    const shown = await waitFor(
      async () => ((await app.driver.execute<boolean>(storyboardShownScript)) ? true : undefined),
      'the storyboard editor',
      10_000,
    ).catch(() => false);
    if (shown) return;
    met = await app.driver.execute<string>(metScript, [point.x, point.y]);
  }
  throw new Error(`the storyboard editor did not open; the last double click on the card met ${met}`);
}

/** A node as the mounted root reads it. */
export async function readNode<T extends { id: string }>(app: DesktopApp, id: string): Promise<T | undefined> {
  const reading = await readWorkspace(app);
  return reading?.nodes.find((candidate) => candidate.id === id) as T | undefined;
}

/** A node as the project file holds it; undefined while the file is absent or mid-write. */
export async function readStoredNode<T extends { id: string }>(
  app: DesktopApp,
  projectId: string,
  id: string,
): Promise<T | undefined> {
  const project = await readProjectFile<{ nodes: T[] }>(app, projectId);
  return project?.nodes.find((candidate) => candidate.id === id);
}

/** Puts one audio node on an empty canvas at a fixed view and selects it with a click at rest. */
export async function placeAndSelectAudioNode(
  app: DesktopApp,
  node: { id: string; name: string; modelId: string; prompt: string },
): Promise<void> {
  await callWorkspace(app, 'setNodes', [
    {
      id: node.id,
      type: 'audio',
      x: 400,
      y: 300,
      width: 360,
      height: 160,
      name: node.name,
      generationModelId: node.modelId,
      promptText: node.prompt,
    },
  ]);
  await showView(app, { zoom: 1, centerX: 400, centerY: 330 });
  await waitFor(async () => ((await readNode(app, node.id)) ? true : undefined), `the node ${node.id}`);
  await clickWhenSteady(app, cardSelector(node.id));
}
