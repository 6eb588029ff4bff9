// Launches the real host under Xvfb and drives it through WebKitWebDriver.
import { mkdir, readFile, readdir, realpath } from 'node:fs/promises';
import { join } from 'node:path';
import { buildDir, freePort, makeTempDir, removeDir, runTool, startProcess, startXvfb, waitFor } from './processes';
import { tracked } from './pending';
import { WebDriverSession, type WebDriverError } from './webdriver';

export const hostBinary = join(buildDir, 'zelk-ai-studio');
const hostLauncher = join(import.meta.dirname, 'host_launcher.py');
/** How many lines of the host's output a lost session shows. */
const LOST_HOST_OUTPUT_LINES = 40;

export interface DesktopOptions {
  /** Reuse a data folder (for example to relaunch on the same app data); made and removed otherwise. */
  dataHome?: string;
  home?: string;
  env?: Record<string, string>;
  /** The X screen, as Xvfb takes it (default 1280x800x24): larger for windows above that size. */
  screen?: string;
}

export interface InvokeOutcome {
  ok: boolean;
  value?: unknown;
  error?: string;
}

export interface DesktopApp {
  driver: WebDriverSession;
  display: string;
  dataHome: string;
  home: string;
  /** Calls a command through the page's bridge. */
  invoke(command: string, args?: Record<string, unknown>): Promise<InvokeOutcome>;
  /** Titles of the top-level X windows (the GTK window title, not the document title). */
  windowTitles(): Promise<string[]>;
  /** Asks the window to close as the window manager's close button does. */
  requestWindowClose(): Promise<void>;
  /** Sends the host process a signal and waits until it has ended; the harness keeps running. */
  signalHost(signal: NodeJS.Signals): Promise<void>;
  /** Process ids of the host's page (web content) processes. */
  pageProcesses(): Promise<number[]>;
  /** What the driver and the host have printed so far. */
  output(): string;
  /** Kills the host process with SIGKILL (a crash: nothing is flushed), then stops the harness. */
  kill(): Promise<void>;
  close(): Promise<void>;
}

/** Process ids below `pid` (children first found through /proc). */
async function descendants(pid: number): Promise<number[]> {
  const found: number[] = [];
  const visit = async (parent: number) => {
    const tasks = await readdir(`/proc/${parent}/task`).catch(() => [] as string[]);
    for (const task of tasks) {
      const text = await readFile(`/proc/${parent}/task/${task}/children`, 'utf8').catch(() => '');
      for (const child of text.split(/\s+/).filter(Boolean).map(Number)) {
        found.push(child);
        await visit(child);
      }
    }
  };
  await visit(pid);
  return found;
}

function hasEnded(pid: number): Promise<boolean> {
  // a child left to a parent that does not reap it stays a zombie, which holds no files
  return readFile(`/proc/${pid}/stat`, 'utf8').then(
    (stat) => /^\d+ \(.*\) Z/s.test(stat),
    () => true,
  );
}

/** Waits until every process in `pids` has ended, killing those still there after the grace time. */
async function waitForEnd(pids: number[], graceMs = 10_000): Promise<void> {
  const running = async () => (await Promise.all(pids.map(hasEnded))).some((ended) => !ended);
  const ended = await waitFor(async () => ((await running()) ? undefined : true), 'the host to end', graceMs).catch(
    () => false,
  );
  if (ended) return;
  for (const pid of pids) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
  await waitFor(async () => ((await running()) ? undefined : true), 'the host to end after SIGKILL');
}

/** The processes below the driver that `matches` picks. */
async function descendantsWhere(driverPid: number, matches: (pid: number) => Promise<boolean>): Promise<number[]> {
  const pids: number[] = [];
  for (const pid of await descendants(driverPid)) if (await matches(pid)) pids.push(pid);
  return pids;
}

const pageProcessPids = (driverPid: number) =>
  descendantsWhere(
    driverPid,
    async (pid) => (await readFile(`/proc/${pid}/comm`, 'utf8').catch(() => '')).trim() === 'WebKitWebProces',
  );

async function hostPids(driverPid: number): Promise<number[]> {
  const host = await realpath(hostBinary);
  return descendantsWhere(driverPid, async (pid) => (await realpath(`/proc/${pid}/exe`).catch(() => '')) === host);
}

const invokeScript = `
  const [command, args, done] = arguments;
  window.__ZELK_SHELL__.invoke(command, args).then(
    (value) => done({ ok: true, value: value instanceof Uint8Array ? { bytes: Array.from(value) } : value }),
    (error) => done({ ok: false, error: typeof error === 'string' ? error : 'non-string rejection: ' + String(error) }),
  );`;

export function launchDesktopApp(options: DesktopOptions = {}): Promise<DesktopApp> {
  return tracked('launching the host', () => launch(options));
}

async function launch(options: DesktopOptions): Promise<DesktopApp> {
  const owned: string[] = [];
  const dataHome = options.dataHome ?? (owned.push(await makeTempDir('data')), owned.at(-1)!);
  const home = options.home ?? (owned.push(await makeTempDir('home')), owned.at(-1)!);
  await mkdir(dataHome, { recursive: true });
  const statusDir = await makeTempDir('host-status');
  owned.push(statusDir);
  const statusFile = join(statusDir, 'ended');
  const xvfb = await startXvfb(options.screen);
  const port = await freePort();
  const env = {
    ...process.env,
    DISPLAY: xvfb.display,
    XDG_DATA_HOME: dataHome,
    HOME: home,
    XDG_DOWNLOAD_DIR: join(home, 'Downloads'),
    // No session bus unless a test brings one: otherwise D-Bus autolaunch may start a keyring
    // that waits on an unlock prompt nobody answers.
    DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/zelk-test-no-bus',
    ...options.env,
  };
  const driverProcess = startProcess('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], { env });
  const endpoint = `http://127.0.0.1:${port}`;
  const cleanup = async () => {
    // the host can still be writing its data folder after the driver has gone: it must be gone too
    // before the folders are removed
    const left = driverProcess.process.pid ? await descendants(driverProcess.process.pid) : [];
    await driverProcess.stop();
    await waitForEnd(left);
    await xvfb.stop();
    for (const dir of owned) await removeDir(dir);
  };
  try {
    await waitFor(async () => ((await fetch(`${endpoint}/status`)).ok ? true : undefined), 'WebKitWebDriver');
    const lastOutput = () => driverProcess.output().trimEnd().split('\n').slice(-LOST_HOST_OUTPUT_LINES).join('\n');
    const whyLost = async (error: WebDriverError) => {
      const lost = error.error === 'invalid session id';
      // the launcher writes the file a moment after the host has gone, and the driver can notice first
      const ended = lost
        ? await waitFor(() => readFile(statusFile, 'utf8'), 'how the host ended', 2_000).catch(() => undefined)
        : await readFile(statusFile, 'utf8').catch(() => undefined);
      // an error the driver leaves unexplained may be explained by what the host printed
      const unexplained = error.error === 'unknown error' && !error.detail.trim();
      if (!ended && !lost && !unexplained) return undefined;
      const how = ended?.trim() ?? 'is still running, or did not start';
      return `the host ${how}; the last lines of the driver and the host:\n${lastOutput()}`;
    };
    const signalHost = async (signal: NodeJS.Signals) => {
      const pids = driverProcess.process.pid ? await hostPids(driverProcess.process.pid) : [];
      if (pids.length === 0) {
        const ended = await readFile(statusFile, 'utf8').catch(() => 'is not known to have ended');
        throw new Error(
          `the host process was not found: it ${ended.trim()}; the last lines of the driver and the host:\n${lastOutput()}`,
        );
      }
      for (const pid of pids) process.kill(pid, signal);
      await waitFor(
        async () => ((await hostPids(driverProcess.process.pid!)).length === 0 ? true : undefined),
        'the host to exit',
      );
    };
    const driver = await WebDriverSession.create(
      endpoint,
      { 'webkitgtk:browserOptions': { binary: hostLauncher, args: [statusFile, hostBinary, '--automation'] } },
      whyLost,
    );
    await waitFor(
      async () => ((await driver.execute('return document.readyState')) === 'complete' ? true : undefined),
      'the host page',
    );
    return {
      driver,
      display: xvfb.display,
      dataHome,
      home,
      invoke: (command, args = {}) => driver.executeAsync<InvokeOutcome>(invokeScript, [command, args]),
      windowTitles: async () => {
        const { stdout } = await runTool('xwininfo', ['-root', '-children', '-display', xvfb.display]);
        return [...stdout.matchAll(/^\s+0x[0-9a-f]+ "([^"]*)"/gm)].map((match) => match[1]);
      },
      requestWindowClose: async () => {
        await runTool('python3', [join(import.meta.dirname, 'x11_close.py'), xvfb.display, 'Zelk 2.9.2']);
      },
      signalHost,
      pageProcesses: () => pageProcessPids(driverProcess.process.pid!),
      output: () => driverProcess.output(),
      kill: async () => {
        await signalHost('SIGKILL');
        await cleanup();
      },
      close: async () => {
        await driver.delete();
        if (process.env.ZELK_E2E_VERBOSE) console.log(driverProcess.output());
        await cleanup();
      },
    };
  } catch (error) {
    const log = driverProcess.output();
    await cleanup();
    throw new Error(`cannot launch the host: ${String(error)}\n${log}`, { cause: error });
  }
}
