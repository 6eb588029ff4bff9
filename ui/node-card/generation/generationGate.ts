// The one entry of Generate: a second press while a submit runs, while the node waits for its job,
// or within the press gap of the last accepted press does nothing.
import { DELAYS, now } from '../../foundation/clock';

export interface GenerationGate {
  readonly running: boolean;
  /** Runs `submit` when the gate is open; `setBusy` sees true before the first wait and false at the end. */
  run(nodeIsWaiting: boolean, setBusy: (busy: boolean) => void, submit: () => Promise<void>): Promise<boolean>;
}

export function createGenerationGate(): GenerationGate {
  let running = false;
  let lastAccepted = Number.NEGATIVE_INFINITY;
  return {
    get running() {
      return running;
    },
    async run(nodeIsWaiting, setBusy, submit) {
      const at = now();
      if (running || nodeIsWaiting || at - lastAccepted < DELAYS.generationPressGap) return false;
      lastAccepted = at;
      running = true;
      setBusy(true);
      try {
        await submit();
      } finally {
        running = false;
        setBusy(false);
      }
      return true;
    },
  };
}
