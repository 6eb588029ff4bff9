// One owner per media task in this page: whoever submits or polls a task claims it by operation id
// first, so a card, the card made again for the same node (reload of a project, a switch back) and
// the agent never query or announce one job twice. A release tells waiting owners to try again.

export type MediaTaskOwner = object;

const owners = new Map<string, MediaTaskOwner>();
const announced = new Set<string>();
const releaseListeners = new Set<(operationId: string) => void>();

const keyOf = (operationId: string) => operationId.trim();

/** True when `owner` holds the task now (it may already have held it); false while another owner does. */
export function claimMediaTask(operationId: string, owner: MediaTaskOwner): boolean {
  const key = keyOf(operationId);
  if (!key) return false;
  const holder = owners.get(key);
  if (holder && holder !== owner) return false;
  owners.set(key, owner);
  return true;
}

/** Gives the task up when `owner` holds it, and tells the waiting owners. */
export function releaseMediaTask(operationId: string, owner: MediaTaskOwner): void {
  const key = keyOf(operationId);
  if (owners.get(key) !== owner) return;
  owners.delete(key);
  for (const listener of [...releaseListeners]) listener(key);
}

export function isMediaTaskClaimed(operationId: string): boolean {
  return owners.has(keyOf(operationId));
}

/** Calls `listener` with the operation id of every released task; returns the unsubscribe. */
export function onMediaTaskReleased(listener: (operationId: string) => void): () => void {
  releaseListeners.add(listener);
  return () => void releaseListeners.delete(listener);
}

/**
 * Records that the points of this task were announced. True the first time in this page, false
 * after that, so a stale copy of the task (its billing mark not yet set) never announces again.
 */
export function markMediaTaskAnnounced(operationId: string): boolean {
  const key = keyOf(operationId);
  if (!key || announced.has(key)) return false;
  announced.add(key);
  return true;
}

export function wasMediaTaskAnnounced(operationId: string): boolean {
  return announced.has(keyOf(operationId));
}

/** Forgets every claim and announcement (tests start from an empty page). */
export function resetMediaTaskOwners(): void {
  owners.clear();
  announced.clear();
  releaseListeners.clear();
}
