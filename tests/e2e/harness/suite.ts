// What a desktop suite starts before its cases: the stand-in on its fixed port with an account
// registered, a keyring when the session must outlive a relaunch, and a data folder of the suite's
// own; the hosts it launches are closed before the rest is stopped.
import { afterAll, beforeAll } from 'vitest';
import { signInOnDesktop } from './account';
import { launchDesktopApp, type DesktopApp, type DesktopOptions } from './desktop';
import { startSecretService, type SecretService } from './keyring';
import { isPortFree, startLocalCloud, type LocalCloud } from './localcloud';
import { makeTempDir, removeDir, waitFor } from './processes';
import { waitForWorkspace, type WorkspaceReading } from './workspace';

// The interface is built to reach the stand-in here, and the page's policy and the host's HTTP scope
// let it reach nothing else; the workspace opens only for a signed-in account.
export const CLOUD_PORT = 8787;

/** How long a taken port is given to come free: the last file's stand-in can still be ending. */
const PORT_FREE_WAIT_MS = 15_000;

/**
 * Whether the stand-in's port is free; when it is not, the suite named by `what` is skipped, unless
 * the run asks for every suite (ZELK_E2E_ALL=1, as ./scripts/test does), where that is a failure.
 */
export async function cloudPortFreeFor(what: string): Promise<boolean> {
  const free = await waitFor(
    async () => ((await isPortFree(CLOUD_PORT)) ? true : undefined),
    `port ${CLOUD_PORT} to come free`,
    PORT_FREE_WAIT_MS,
    250,
  ).catch(() => false);
  if (free) return true;
  if (process.env.ZELK_E2E_ALL === '1') throw new Error(`${what} cannot run: port ${CLOUD_PORT} is in use`);
  console.warn(`${what} skipped: port ${CLOUD_PORT} is in use`);
  return false;
}

export interface DesktopSuiteSetup {
  /** The account registered with the stand-in; none when absent. */
  account?: { account: string; password: string };
  /** A private keyring, whose environment every launch of the suite gets. */
  keyring?: boolean;
  /** The name of a data folder made for the suite (`dataHome`); none when absent. */
  dataFolder?: string;
  /** Generation jobs finish at once. */
  instantJobs?: boolean;
}

export interface DesktopSuite {
  cloud: LocalCloud;
  secrets: SecretService | undefined;
  /** The suite's data folder ('' when the setup asks for none). */
  dataHome: string;
  /**
   * Launches the host on the suite's data folder (unless `options` names one) with the keyring's
   * environment; it is closed when the suite stops.
   */
  launch(options?: DesktopOptions): Promise<DesktopApp>;
  /** Launches, signs in through the card with the suite's account and waits for the workspace. */
  launchSignedIn(options?: DesktopOptions): Promise<{ app: DesktopApp; reading: WorkspaceReading }>;
  stop(): Promise<void>;
}

export async function startDesktopSuite(setup: DesktopSuiteSetup): Promise<DesktopSuite> {
  const apps: DesktopApp[] = [];
  let cloud: LocalCloud | undefined;
  let secrets: SecretService | undefined;
  let dataHome = '';
  const stop = async () => {
    for (const app of apps.splice(0)) await app.close().catch(() => undefined);
    await cloud?.stop();
    await secrets?.stop();
    if (dataHome) await removeDir(dataHome);
  };
  try {
    if (setup.keyring) secrets = await startSecretService();
    cloud = await startLocalCloud({ port: CLOUD_PORT });
    if (setup.account) await cloud.call('/api/auth/register', { body: setup.account });
    if (setup.instantJobs) await cloud.control('jobs/behaviour', { durationMs: 0 });
    if (setup.dataFolder) dataHome = await makeTempDir(setup.dataFolder);
  } catch (error) {
    await stop();
    throw error;
  }
  const launch = async (options: DesktopOptions = {}) => {
    const app = await launchDesktopApp({
      ...options,
      dataHome: options.dataHome ?? (dataHome || undefined),
      env: { ...secrets?.env, ...options.env },
    });
    apps.push(app);
    return app;
  };
  return {
    cloud,
    secrets,
    dataHome,
    launch,
    launchSignedIn: async (options) => {
      if (!setup.account) throw new Error('the suite registered no account');
      const app = await launch(options);
      await signInOnDesktop(app, setup.account.account, setup.account.password);
      return { app, reading: await waitForWorkspace(app) };
    },
    stop,
  };
}

/**
 * Starts the suite in a `beforeAll` of the surrounding block and stops it in an `afterAll`; the
 * answer is filled in once the `beforeAll` has run.
 */
export function useDesktopSuite(setup: DesktopSuiteSetup): DesktopSuite {
  const suite = {} as DesktopSuite;
  beforeAll(async () => {
    Object.assign(suite, await startDesktopSuite(setup));
  });
  afterAll(async () => {
    await suite.stop?.();
  });
  return suite;
}
