// What a case is waiting on at this moment: when a case runs out of time, its report names the step
// that held it (a driver command, an X client, a condition), not only "Test timed out".

interface Step {
  what: string;
  since: number;
}

const pending = new Map<number, Step>();
let nextStep = 0;

/** Steps slower than this are printed as they end when ZELK_E2E_VERBOSE is set. */
const SLOW_STEP_MS = 2_000;

/** Runs `work` as a named step: while it runs, `pendingSteps` lists it. */
export async function tracked<T>(what: string, work: () => Promise<T>): Promise<T> {
  const id = nextStep++;
  const since = Date.now();
  pending.set(id, { what, since });
  try {
    return await work();
  } finally {
    pending.delete(id);
    const took = Date.now() - since;
    if (process.env.ZELK_E2E_VERBOSE && took >= SLOW_STEP_MS) console.log(`slow step: ${what} took ${took} ms`);
  }
}

/** The steps still running, oldest first, each with how long it has run. */
export function pendingSteps(now = Date.now()): string[] {
  return [...pending.values()]
    .sort((a, b) => a.since - b.since)
    .map(({ what, since }) => `${what} (for ${((now - since) / 1000).toFixed(1)} s)`);
}

/** Forgets steps left over from an earlier case (a step that hangs never ends by itself). */
export function forgetPendingSteps(): void {
  pending.clear();
}
