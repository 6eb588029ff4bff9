// The timers of the autosave loop: the autosave, the local-storage mirror and the quiet window after
// a project switch. Every timer re-checks its gate when it fires, so a timer armed for one project
// never writes into another, and none fires while the view is moving: serialising the project
// mid-gesture costs frames. Exits and switches save on their own, without these timers. No React here.
import { clock, DELAYS, now } from '../../foundation/clock';

export interface SaveSchedulerHooks {
  /** The canvas may be saved now (hydrated, in sync), for the project and namespace of `canvasKey`. */
  isOpen(): boolean;
  /** The project and namespace the canvas currently belongs to. */
  canvasKey(): string;
  autosave(): void;
  mirror(): void;
}

export interface SaveScheduler {
  /** Gives the scheduler its gate and actions (the latest ones; replaced on every render of the owner). */
  connect(hooks: SaveSchedulerHooks): void;
  /** A change of the graph, history, preferences or save mode: (re)arms both timers. */
  noteChange(): void;
  /** A pan or zoom: (re)arms both timers to fire once the view has rested. */
  noteViewChange(): void;
  /** A change of the project list: (re)arms the mirror only. */
  noteProjectListChange(): void;
  /** The current project changed: pending timers are dropped and the switch window opens. */
  noteProjectChange(): void;
  readonly inSwitchWindow: boolean;
  dispose(): void;
}

const DISCONNECTED: SaveSchedulerHooks = {
  isOpen: () => false,
  canvasKey: () => '',
  autosave: () => undefined,
  mirror: () => undefined,
};

export function createSaveScheduler(initialHooks: SaveSchedulerHooks = DISCONNECTED): SaveScheduler {
  let hooks = initialHooks;
  let autosaveTimer: unknown = null;
  let mirrorTimer: unknown = null;
  let switchTimer: unknown = null;
  let inSwitchWindow = false;
  let viewMovedAt = -Infinity;

  const viewRestLeft = () => Math.max(0, viewMovedAt + DELAYS.saveAfterViewRest - now());

  const arm = (previous: unknown, delay: number, run: () => void): unknown => {
    clock().clearTimeout(previous);
    if (!hooks.isOpen()) return null;
    const key = hooks.canvasKey();
    return clock().setTimeout(
      () => {
        if (hooks.isOpen() && hooks.canvasKey() === key) run();
      },
      Math.max(delay, viewRestLeft()),
    );
  };

  const armMirror = () => {
    mirrorTimer = arm(mirrorTimer, inSwitchWindow ? DELAYS.saveAfterProjectSwitch : DELAYS.projectMirror, () => {
      mirrorTimer = null;
      hooks.mirror();
    });
  };

  const noteChange = () => {
    autosaveTimer = arm(autosaveTimer, inSwitchWindow ? DELAYS.saveAfterProjectSwitch : DELAYS.autosave, () => {
      autosaveTimer = null;
      hooks.autosave();
    });
    armMirror();
  };

  return {
    connect(next) {
      hooks = next;
    },
    noteChange,
    noteViewChange() {
      viewMovedAt = now();
      noteChange();
    },
    noteProjectListChange: armMirror,
    noteProjectChange() {
      clock().clearTimeout(autosaveTimer);
      clock().clearTimeout(mirrorTimer);
      clock().clearTimeout(switchTimer);
      autosaveTimer = mirrorTimer = null;
      viewMovedAt = -Infinity;
      inSwitchWindow = true;
      switchTimer = clock().setTimeout(() => {
        switchTimer = null;
        inSwitchWindow = false;
      }, DELAYS.projectSwitchWindow);
    },
    get inSwitchWindow() {
      return inSwitchWindow;
    },
    dispose() {
      clock().clearTimeout(autosaveTimer);
      clock().clearTimeout(mirrorTimer);
      clock().clearTimeout(switchTimer);
      autosaveTimer = mirrorTimer = switchTimer = null;
    },
  };
}
