// Starts the local cloud stand-in on loopback with its own data folder, and drives its test
// controls and its administrator command.
import { execFile } from 'node:child_process';
import { createServer } from 'node:net';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { buildDir, freePort, makeTempDir, removeDir, startProcess, waitFor } from './processes';

export const localCloudBinary = join(buildDir, 'zelk-localcloud');

export interface LocalCloud {
  url: string;
  port: number;
  dataDir: string;
  /** Issues a one-time password reset code as the administrator does. */
  resetCode(account: string): Promise<string>;
  /** POST or DELETE of a `/__test__/` control; resolves with its JSON answer. */
  control(path: string, body?: unknown, method?: 'POST' | 'DELETE'): Promise<unknown>;
  /** A service call from outside the interface. */
  call(
    path: string,
    init?: { method?: string; token?: string; body?: unknown },
  ): Promise<{ status: number; body: unknown }>;
  stop(): Promise<void>;
}

export interface LocalCloudOptions {
  /** Defaults to a free port. */
  port?: number;
  testControls?: boolean;
}

/** True when nothing listens on 127.0.0.1:port. */
export function isPortFree(port: number): Promise<boolean> {
  return new Promise((resolve) => {
    const server = createServer();
    server.once('error', () => resolve(false));
    server.listen(port, '127.0.0.1', () => server.close(() => resolve(true)));
  });
}

export async function startLocalCloud(options: LocalCloudOptions = {}): Promise<LocalCloud> {
  const port = options.port ?? (await freePort());
  const dataDir = await makeTempDir('localcloud');
  const args = ['--port', String(port), '--data', dataDir];
  if (options.testControls ?? true) args.push('--test-controls');
  const running = startProcess(localCloudBinary, args);
  const url = `http://127.0.0.1:${port}`;

  const call: LocalCloud['call'] = async (path, init = {}) => {
    const headers: Record<string, string> = {};
    if (init.token) headers.authorization = `Bearer ${init.token}`;
    if (init.body !== undefined) headers['content-type'] = 'application/json';
    const response = await fetch(url + path, {
      method: init.method ?? (init.body === undefined ? 'GET' : 'POST'),
      headers,
      body: init.body === undefined ? undefined : JSON.stringify(init.body),
    });
    const text = await response.text();
    return { status: response.status, body: text ? JSON.parse(text) : null };
  };

  try {
    await waitFor(
      async () => ((await fetch(`${url}/api/auth/me`)).status === 401 ? true : undefined),
      `zelk-localcloud on port ${port}`,
    );
  } catch (error) {
    await running.stop();
    await removeDir(dataDir);
    throw new Error(`${String(error)}\n${running.output()}`, { cause: error });
  }

  return {
    url,
    port,
    dataDir,
    resetCode: async (account) => {
      const { stdout } = await promisify(execFile)(localCloudBinary, [
        'reset-code',
        '--account',
        account,
        '--data',
        dataDir,
      ]);
      const code = /: (\d{8}) /.exec(stdout)?.[1];
      if (!code) throw new Error(`no reset code in: ${stdout}`);
      return code;
    },
    control: async (path, body, method = 'POST') => (await call(`/__test__/${path}`, { method, body })).body,
    call,
    stop: async () => {
      await running.stop();
      await removeDir(dataDir);
    },
  };
}
