// The pieces every media run of a card shares: writes guarded by the project the run started in,
// the task opened (saved, then claimed) before the request leaves, and the task callbacks.
import { markMediaTaskSubmitted, setMediaTaskProgress } from '../../ai/mediaTask';
import { claimMediaTask } from '../../ai/mediaTaskOwners';
import { emitStarCharge } from '../../foundation/cloud';
import type { AssetAddition } from '../../libraries/assets/assetRecords';
import type { HistoryEntry } from '../../libraries/history/historyItems';
import type { MediaTask } from '../../canvas/records/mediaTask';
import type { NodePatch } from '../../canvas/model';

/** Where the routine writes; the card binds these to its node. */
export interface SubmitSinks {
  updateNode(patch: NodePatch): void;
  changeContent(content: string): void;
  addHistory(entry: HistoryEntry): void;
  addAsset(entry: AssetAddition): void;
  toast(message: string): void;
  applyAspectRatio(ratio: string, shortSide: number): void;
  announce?(detail: { requestId?: string; points: number; balanceAfter?: number }): void;
}

export interface SubmitEnvironment {
  sinks: SubmitSinks;
  /** The project the card shows now; a run started in another one writes nothing. */
  getCurrentProjectId(): string;
  /** Writes the project now; the request leaves once this settles, whether it saved or not. */
  saveNow(): Promise<unknown>;
}

/** Guards every write of a run with the project it started in. */
export function projectGuard(env: SubmitEnvironment, projectId: string) {
  const live = () => env.getCurrentProjectId() === projectId;
  const { sinks } = env;
  const guarded: Required<SubmitSinks> = {
    updateNode: (patch) => live() && sinks.updateNode(patch),
    changeContent: (content) => live() && sinks.changeContent(content),
    addHistory: (entry) => live() && sinks.addHistory(entry),
    addAsset: (entry) => live() && sinks.addAsset(entry),
    toast: (message) => live() && sinks.toast(message),
    applyAspectRatio: (ratio, side) => live() && sinks.applyAspectRatio(ratio, side),
    announce: (detail) => {
      if (live()) (sinks.announce ?? emitStarCharge)(detail);
    },
  };
  return { live, sinks: guarded };
}

export interface RunState {
  task?: MediaTask;
  upstreamTaskId?: string;
  /** Content a placeholder replaced; restored when the submit fails. */
  contentBefore?: string;
  placeholder?: string;
}

/** What a media run needs to open its task and follow it. */
export interface TaskRun {
  env: SubmitEnvironment;
  sinks: Required<SubmitSinks>;
  live: () => boolean;
  state: RunState;
}

/** Patches the run's task, saves the project and claims the task: the request may leave now. */
export async function openTask(run: TaskRun, task: MediaTask, patch: NodePatch): Promise<boolean> {
  run.state.task = task;
  run.sinks.updateNode({ ...patch, mediaTask: task });
  await run.env.saveNow().catch(() => undefined);
  if (!run.live()) return false;
  return claimMediaTask(task.operationId, run.state);
}

/** The clients' task callbacks; an audio run also clears an old error once its task id is known. */
export function taskCallbacks(run: TaskRun, clearsError = false) {
  return {
    onTaskSubmitted: (taskId: string) => {
      const task = markMediaTaskSubmitted(run.state.task!, taskId);
      run.state.task = task;
      run.state.upstreamTaskId = taskId;
      run.sinks.updateNode({
        generationStatus: 'processing',
        ...(clearsError ? { generationError: undefined } : {}),
        generationRequestId: task.operationId,
        mediaTask: task,
      });
    },
    onProgress: (percent: number) => {
      const task = setMediaTaskProgress(run.state.task!, percent);
      if (task === run.state.task) return;
      run.state.task = task;
      run.sinks.updateNode({ generationStatus: 'processing', mediaTask: task });
    },
  };
}
