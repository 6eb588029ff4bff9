// Loaded into every end-to-end file: a case that runs out of time also says which steps it was still
// waiting on. They are read when its time runs out, before its own clean-up ends them.
import { afterEach, beforeEach } from 'vitest';
import { forgetPendingSteps, pendingSteps } from './pending';

let atTimeout: string[] = [];

beforeEach(({ signal }) => {
  forgetPendingSteps();
  atTimeout = [];
  signal.addEventListener('abort', () => (atTimeout = pendingSteps()), { once: true });
});

afterEach(() => {
  const steps = atTimeout;
  atTimeout = [];
  if (steps.length > 0) throw new Error(`when its time ran out, the case was waiting on:\n  ${steps.join('\n  ')}`);
});
