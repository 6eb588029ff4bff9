// Serves the interface build on loopback and opens it in Debian's Chromium through playwright-core.
import { execFile } from 'node:child_process';
import { readFile, stat } from 'node:fs/promises';
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import { extname, join, normalize, sep } from 'node:path';
import { promisify } from 'node:util';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import type { LocalCloud } from './localcloud';
import { makeTempDir, removeDir, repoRoot } from './processes';
import { heldView, showViewUntilDrawn, viewIsDrawn, type CanvasView } from './view';

export const distDir = join(repoRoot, 'ui', 'dist');

export const chromiumFlags = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
];

const contentTypes: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.json': 'application/json',
  '.woff2': 'font/woff2',
};

/**
 * Builds the interface with an empty cloud base address, so it calls the service on its own origin:
 * served with `cloudProxy`, it reaches a stand-in on any port without a cross-origin grant.
 */
export async function buildSameOriginInterface(): Promise<{ root: string; remove(): Promise<void> }> {
  const root = await makeTempDir('ui-dist');
  await promisify(execFile)('npx', ['vite', 'build', '--logLevel', 'warn', '--outDir', root, '--emptyOutDir'], {
    cwd: repoRoot,
    env: { ...process.env, VITE_ZELK_CLOUD_BASE_URL: '' },
  });
  return { root, remove: () => removeDir(root) };
}

const HOP_HEADERS = new Set([
  'connection',
  'content-length',
  'content-encoding',
  'transfer-encoding',
  'keep-alive',
  'host',
]);

async function forward(request: IncomingMessage, response: ServerResponse, target: string): Promise<void> {
  const chunks: Buffer[] = [];
  for await (const chunk of request) chunks.push(chunk as Buffer);
  const headers = Object.entries(request.headers).flatMap(([name, value]) =>
    HOP_HEADERS.has(name) || value === undefined
      ? []
      : [[name, Array.isArray(value) ? value.join(', ') : value] as [string, string]],
  );
  try {
    const answer = await fetch(target + (request.url ?? '/'), {
      method: request.method,
      headers,
      body: chunks.length ? Buffer.concat(chunks) : undefined,
      redirect: 'manual',
    });
    const outgoing: Record<string, string> = {};
    answer.headers.forEach((value, name) => {
      if (!HOP_HEADERS.has(name)) outgoing[name] = value;
    });
    response.writeHead(answer.status, answer.statusText, outgoing);
    response.end(Buffer.from(await answer.arrayBuffer()));
  } catch {
    // the stand-in is gone: the page sees a dropped connection, as it would without the proxy
    response.destroy();
  }
}

export interface ServeOptions {
  /** Requests below /api/ go to this address (the stand-in). */
  cloudProxy?: string;
}

/** A static server for ui/dist with the host's fallback to index.html for unknown paths. */
export async function serveInterface(
  root = distDir,
  options: ServeOptions = {},
): Promise<{ url: string; close(): Promise<void> }> {
  const server: Server = createServer(async (request, response) => {
    if (options.cloudProxy && request.url?.startsWith('/api/')) return forward(request, response, options.cloudProxy);
    const path = decodeURIComponent(new URL(request.url ?? '/', 'http://x').pathname);
    let file = normalize(join(root, path));
    if (!file.startsWith(root + sep)) file = join(root, 'index.html');
    try {
      if (!(await stat(file)).isFile()) throw new Error('not a file');
    } catch {
      file = join(root, 'index.html');
    }
    response.writeHead(200, { 'content-type': contentTypes[extname(file)] ?? 'application/octet-stream' });
    response.end(await readFile(file));
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const address = server.address();
  const port = typeof address === 'object' && address ? address.port : 0;
  return { url: `http://127.0.0.1:${port}/`, close: () => new Promise((done) => server.close(() => done())) };
}

export interface BrowserApp {
  browser: Browser;
  context: BrowserContext;
  page: Page;
  url: string;
  close(): Promise<void>;
}

export interface BrowserAppOptions {
  /** Serve an interface that talks to this stand-in. */
  cloud?: LocalCloud;
}

export async function launchBrowserApp(options: BrowserAppOptions = {}): Promise<BrowserApp> {
  const build = options.cloud ? await buildSameOriginInterface() : null;
  const site = await serveInterface(build?.root ?? distDir, { cloudProxy: options.cloud?.url });
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: chromiumFlags, headless: true });
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(site.url);
  return {
    browser,
    context,
    page,
    url: site.url,
    close: async () => {
      await browser.close();
      await site.close();
      await build?.remove();
    },
  };
}

/** Waits for the signed-in workspace, then puts these nodes and edges on its canvas at this view. */
export async function seedBrowserCanvas(
  page: Page,
  nodes: readonly object[],
  edges: readonly object[],
  viewport: CanvasView,
): Promise<void> {
  await page.waitForFunction(() => !!window.__ZELK_CANVAS_AUTOMATION__?.workspace()?.read().inSyncProjectId);
  await page.evaluate(
    ([seedNodes, seedEdges]) => {
      const workspace = window.__ZELK_CANVAS_AUTOMATION__!.workspace()!;
      workspace.setNodes(seedNodes as never);
      workspace.setEdgesAndPersist(seedEdges as never);
    },
    [nodes, edges] as const,
  );
  await showBrowserView(page, viewport);
}

/** Shows this view and waits until it is drawn, so that what is measured next is where it stays. */
export function showBrowserView(page: Page, view: CanvasView): Promise<void> {
  return showViewUntilDrawn(
    {
      ask: (shown) =>
        page.evaluate((asked) => window.__ZELK_CANVAS_AUTOMATION__!.workspace()!.showViewport(asked), shown),
      isDrawn: (shown) => page.evaluate(viewIsDrawn, shown),
      held: (shown) => page.evaluate(heldView, shown),
    },
    view,
    30_000,
  );
}

/** Drags the logo by (dx, dy) with the mouse: sideways opens the projects, down the settings. */
export async function dragLogo(page: Page, dx: number, dy: number): Promise<void> {
  const logo = await page.getByTestId('logo-gesture-button').boundingBox();
  if (!logo) throw new Error('the logo is not drawn');
  const x = logo.x + logo.width / 2;
  const y = logo.y + logo.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + dx * 0.4, y + dy * 0.4, { steps: 4 });
  await page.mouse.move(x + dx, y + dy, { steps: 4 });
  await page.mouse.up();
}
