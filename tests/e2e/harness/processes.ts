// Child processes, free ports and temporary folders shared by the end-to-end harnesses.
import { execFile, spawn, type ChildProcess, type SpawnOptions } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { promisify } from 'node:util';
import { tracked } from './pending';

export const repoRoot = resolve(import.meta.dirname, '../../..');
export const buildDir = join(repoRoot, 'build');

export function freePort(): Promise<number> {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      server.close(() => resolvePort(port));
    });
  });
}

export async function makeTempDir(prefix: string): Promise<string> {
  return mkdtemp(join(tmpdir(), `zelk-${prefix}-`));
}

export async function removeDir(path: string): Promise<void> {
  await rm(path, { recursive: true, force: true });
}

export interface Running {
  process: ChildProcess;
  output(): string;
  stop(): Promise<void>;
}

// Each program the harness starts leads a process group of its own, which takes in what it starts
// in turn (the driver's host and the host's web processes). A test that timed out may still be
// launching while its file ends, so whatever is left of those groups goes when the worker does.
const started = new Set<ChildProcess>();

function killWhatIsLeft(): void {
  for (const child of started) {
    try {
      if (child.pid) process.kill(-child.pid, 'SIGKILL');
    } catch {
      // the group is already gone
    }
  }
  started.clear();
}
process.once('exit', killWhatIsLeft);
process.once('SIGTERM', () => {
  killWhatIsLeft();
  process.exit(143);
});

export function spawnInGroup(command: string, args: string[], options: SpawnOptions): ChildProcess {
  const child = spawn(command, args, { ...options, detached: true });
  started.add(child);
  return child;
}

/** Starts a program; its output is kept for failure messages. */
export function startProcess(command: string, args: string[], options: SpawnOptions = {}): Running {
  const child = spawnInGroup(command, args, { stdio: ['ignore', 'pipe', 'pipe'], ...options });
  let output = '';
  child.stdout?.on('data', (chunk) => (output += chunk));
  child.stderr?.on('data', (chunk) => (output += chunk));
  return {
    process: child,
    output: () => output,
    stop: () => stopProcess(child),
  };
}

export function stopProcess(child: ChildProcess, graceMs = 3000): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((done) => {
    const timer = setTimeout(() => child.kill('SIGKILL'), graceMs);
    child.once('exit', () => {
      clearTimeout(timer);
      done();
    });
    child.kill('SIGTERM');
  });
}

export function waitFor<T>(
  probe: () => Promise<T | undefined> | T | undefined,
  what: string,
  timeoutMs = 15_000,
  intervalMs = 100,
): Promise<T> {
  return tracked(`waiting for ${what}`, async () => {
    const deadline = Date.now() + timeoutMs;
    let lastError: unknown;
    while (Date.now() < deadline) {
      try {
        const value = await probe();
        if (value !== undefined) return value;
      } catch (error) {
        lastError = error;
      }
      await new Promise((r) => setTimeout(r, intervalMs));
    }
    throw new Error(`timed out waiting for ${what}${lastError ? `: ${String(lastError)}` : ''}`);
  });
}

/** How long a short tool (an X client, say) may run before it is called stuck and killed. */
const TOOL_TIME_LIMIT_MS = 30_000;

/** Runs a short tool to its end and answers its output; one that hangs fails with its command line. */
export async function runTool(
  command: string,
  args: string[],
  options: { env?: NodeJS.ProcessEnv; timeLimitMs?: number } = {},
): Promise<{ stdout: string; stderr: string }> {
  const what = `${command} ${args.join(' ')}`.slice(0, 120);
  const timeLimitMs = options.timeLimitMs ?? TOOL_TIME_LIMIT_MS;
  return tracked(what, () =>
    promisify(execFile)(command, args, { env: options.env, timeout: timeLimitMs, killSignal: 'SIGKILL' }).catch(
      (error: { killed?: boolean }) => {
        if (!error.killed) throw error;
        throw new Error(`${what} did not end in ${timeLimitMs / 1000} s`, { cause: error });
      },
    ),
  );
}

/**
 * Starts Xvfb on a display it picks itself; resolves with ":N". It listens on the abstract socket
 * only: a display is picked by that socket, which is private to a network namespace, while the
 * socket file in /tmp/.X11-unix is shared by all of them. Runs side by side in namespaces would all
 * pick display 0, and a client of one could reach the server of another through that file.
 */
export async function startXvfb(screen = '1280x800x24'): Promise<{ display: string; stop(): Promise<void> }> {
  const args = ['-displayfd', '3', '-screen', '0', screen, '-nolisten', 'tcp', '-nolisten', 'unix'];
  const child = spawnInGroup('Xvfb', args, {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  let errors = '';
  child.stderr?.on('data', (chunk) => (errors += chunk));
  const display = await new Promise<string>((resolveDisplay, reject) => {
    let text = '';
    const pipe = child.stdio[3] as NodeJS.ReadableStream;
    pipe.on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolveDisplay(`:${text.trim()}`);
    });
    child.once('exit', (code) => reject(new Error(`Xvfb exited (${code}): ${errors}`)));
  });
  return { display, stop: () => stopProcess(child) };
}
