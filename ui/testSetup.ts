// Every rendered tree is unmounted after its test: a workspace root left mounted would answer the
// next test's keys and save into its storage.
import { afterEach, vi } from 'vitest';

// How long a wait for a condition may take before it fails (see below).
const CONDITION_TIMEOUT_MS = 10_000;

if (typeof document !== 'undefined') {
  const { cleanup, configure } = await import('@testing-library/react');
  afterEach(() => cleanup());
  // findBy/waitFor wait for a condition; on a machine busy with other work a lazily loaded view or
  // a whole-root render can take seconds to arrive, so the wait is bounded by the test's own limit
  // rather than the library's default of one second.
  configure({ asyncUtilTimeout: CONDITION_TIMEOUT_MS });
}

// The same for Vitest's own waitFor, whose default is one second too: a wait for a lazily loaded
// chunk or a write on a worker thread must not depend on how busy the machine is.
const waitForCondition = vi.waitFor;
vi.waitFor = ((callback, options) =>
  waitForCondition(
    callback,
    typeof options === 'number' ? options : { timeout: CONDITION_TIMEOUT_MS, ...options },
  )) as typeof vi.waitFor;
