// What a finished media job leaves behind, shared by the submit and the resume: the points it
// cost, the task completed, the points announced once, and the history and asset entries.
import { resolveRequestModelId, type ModelDefinition } from '../../ai/catalog';
import { completeMediaTask, markMediaTaskBillingReported } from '../../ai/mediaTask';
import { markMediaTaskAnnounced } from '../../ai/mediaTaskOwners';
import { readPointsBalance, readPointsConsumed } from '../../ai/readers/billing';
import { costToPoints, type BillingRecord } from '../../ai/readers/results';
import { displayNodeType, type CanvasNode, type NodePatch } from '../../canvas/model';
import { emitStarCharge } from '../../foundation/cloud';
import type { AssetAddition } from '../../libraries/assets/assetRecords';
import type { HistoryEntry } from '../../libraries/history/historyItems';
import type { MediaTask } from '../../canvas/records/mediaTask';

export interface BilledResult {
  billing?: BillingRecord;
  actualCost?: number;
  requestedModel: string;
  actualModel?: string;
}

/** 0 on an own relay; else the points the answer reports, its cost, or the given estimate. */
export function resultPoints(result: BilledResult, ownRelay: boolean, estimate?: number): number | undefined {
  if (ownRelay) return 0;
  return readPointsConsumed(result.billing) ?? costToPoints(result.actualCost) ?? estimate;
}

export const resultBalance = (result: BilledResult, ownRelay: boolean): number | undefined =>
  ownRelay ? undefined : readPointsBalance(result.billing);

export function completeTaskWith(task: MediaTask, result: BilledResult, url: string): MediaTask {
  return completeMediaTask(task, {
    resultUrl: url,
    providerModel: result.actualModel || result.requestedModel,
    actualRouteId: result.billing?.routeId,
    billingRequestId: result.billing?.requestId,
  });
}

/**
 * Announces the points of a cloud job once: not when the task already carries the mark, and not
 * when this page announced the same operation before (a stale copy of the task). Returns the task
 * marked as reported, or the same task when nothing was announced.
 */
export function announceOnce(
  task: MediaTask,
  points: number | undefined,
  balance: number | undefined,
  announce: (detail: { requestId?: string; points: number; balanceAfter?: number }) => void = emitStarCharge,
): MediaTask {
  if (task.billingReported || points === undefined) return task;
  if (markMediaTaskAnnounced(task.operationId)) {
    announce({ requestId: task.billingRequestId ?? task.operationId, points, balanceAfter: balance });
  }
  return markMediaTaskBillingReported(task);
}

/** The patch of a finished media job. */
export function successPatch(
  task: MediaTask,
  result: BilledResult,
  count: number,
  points: number | undefined,
  balance: number | undefined,
): NodePatch {
  return {
    generationStatus: 'success',
    generationError: undefined,
    generationRequestModelId: result.requestedModel,
    generationActualModelId: result.actualModel || result.requestedModel,
    generationCount: count,
    generationActualPoints: points,
    generationPointsBalance: balance,
    generationRequestId: task.operationId,
    mediaTask: task,
  };
}

/** Names of several results get " 1", " 2", … (or the given form); a single one keeps the name. */
export function resultNames(base: string, count: number, numbered = (index: number) => ` ${index + 1}`): string[] {
  return Array.from({ length: count }, (_, index) => (count > 1 ? base + numbered(index) : base));
}

export interface ResultEntriesInput {
  type: 'image' | 'video' | 'audio' | 'text';
  urls: readonly string[];
  names: readonly string[];
  promptText: string | undefined;
  modelId: string;
  result: BilledResult;
  modelName: string;
}

export interface ResultSinks {
  addHistory(entry: HistoryEntry): void;
  addAsset(entry: AssetAddition): void;
}

const present = <Entry extends object>(entry: Entry): Entry =>
  Object.fromEntries(Object.entries(entry).filter(([, value]) => value !== undefined)) as Entry;

/** One history and one asset entry per result. */
export function addResultEntries(input: ResultEntriesInput, sinks: ResultSinks): void {
  input.urls.forEach((url, index) => {
    const name = input.names[index] ?? input.names[0];
    sinks.addHistory(
      present({
        type: input.type,
        content: url,
        nodeName: name,
        promptText: input.promptText,
        modelId: input.modelId,
        requestModelId: input.result.requestedModel,
        actualModelId: input.result.actualModel || input.result.requestedModel,
        modelName: input.modelName,
      }),
    );
    if (input.type !== 'text') {
      sinks.addAsset(present({ type: input.type, data: url, name, prompt: input.promptText }));
    }
  });
}

/**
 * The model a stored task belongs to: the list entry whose id, request id or own-relay model id is
 * the task's request model, else the node's chosen model, else a bare record of that id.
 */
export function modelOfTask(
  task: Pick<MediaTask, 'requestModel'>,
  node: Pick<CanvasNode, 'generationModelId' | 'type'>,
  models: readonly ModelDefinition[],
): ModelDefinition {
  const wanted = task.requestModel;
  const byRequest = models.find(
    (model) =>
      model.id === wanted ||
      resolveRequestModelId(model) === wanted ||
      (model.customRelayEnabled === true && model.customRelayModelId?.trim() === wanted),
  );
  if (byRequest) return byRequest;
  const chosen = node.generationModelId;
  const byNode = chosen && models.find((model) => model.id === chosen || resolveRequestModelId(model) === chosen);
  if (byNode) return byNode;
  const category = displayNodeType(node.type) === 'audio' ? 'music' : displayNodeType(node.type);
  return {
    id: wanted,
    name: wanted,
    provider: '',
    category: category === 'image' || category === 'video' || category === 'music' ? category : 'llm',
    apiEndpoint: '',
    apiKey: '',
    connectionStatus: 'idle',
  };
}
