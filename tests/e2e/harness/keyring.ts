// A private session bus with an unlocked throwaway keyring, so desktop tests that keep secrets never
// touch the user's own keyring. Pass `env` to the host.
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { makeTempDir, removeDir, spawnInGroup } from './processes';

export interface SecretService {
  env: Record<string, string>;
  stop(): Promise<void>;
}

export async function startSecretService(): Promise<SecretService> {
  const scratch = await makeTempDir('keyring');
  const runtime = join(scratch, 'runtime');
  await mkdir(runtime, { mode: 0o700 });
  const env: NodeJS.ProcessEnv = {
    PATH: process.env.PATH,
    HOME: scratch,
    XDG_DATA_HOME: join(scratch, 'data'),
    XDG_CONFIG_HOME: join(scratch, 'config'),
    XDG_CACHE_HOME: join(scratch, 'cache'),
    XDG_RUNTIME_DIR: runtime,
  };
  // The shell prints the bus address once the keyring answers, then holds the session open.
  const script =
    'printf %s test-keyring | gnome-keyring-daemon --unlock --components=secrets >/dev/null && ' +
    'echo "$DBUS_SESSION_BUS_ADDRESS" && exec sleep 100000';
  const child = spawnInGroup('dbus-run-session', ['--', 'sh', '-c', script], {
    env,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let errors = '';
  child.stderr?.on('data', (chunk) => (errors += chunk));
  const address = await new Promise<string>((resolve, reject) => {
    let text = '';
    child.stdout?.on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.trim());
    });
    child.once('exit', (code) => reject(new Error(`secret service session exited (${code}): ${errors}`)));
  });
  return {
    env: { DBUS_SESSION_BUS_ADDRESS: address },
    stop: async () => {
      // the whole group: the bus, the shell and the keyring daemon that exits with its bus
      if (child.exitCode === null && child.pid !== undefined) {
        const exited = new Promise((done) => child.once('exit', done));
        process.kill(-child.pid, 'SIGTERM');
        await exited;
      }
      await removeDir(scratch);
    },
  };
}
