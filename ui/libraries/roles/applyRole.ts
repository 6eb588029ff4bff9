// Applying a role card: its picture as a 320 × 320 image node at the view centre through the
// guarded insert, then a history item; a failed insert records nothing.
import { now } from '../../foundation/clock';
import type { WorldPoint } from '../../canvas/geometry/space';
import type { CommitGraphInsert } from '../../canvas/graph/guardedInsert';
import { createRoleHistoryItem, createRoleImageNode, type RoleCard } from './roleCards';
import type { HistoryItem } from '../../projects/snapshot';

export const APPLY_ROLE_LABEL = 'apply role item';
export const ROLE_TEXTS = {
  applyFailed: '应用角色失败',
  applied: '角色已应用到画布',
} as const;

export interface ApplyRoleTarget {
  commitInsert: CommitGraphInsert;
  getViewportCenterWorld(): WorldPoint;
  prependHistoryItem(item: HistoryItem): void;
  closeRoleView(): void;
  showToast(message: string): void;
}

export async function applyRoleToCanvas(card: RoleCard, target: ApplyRoleTarget): Promise<boolean> {
  const inserted = await target.commitInsert(
    APPLY_ROLE_LABEL,
    () => createRoleImageNode(card, target.getViewportCenterWorld()),
    { errorMessage: ROLE_TEXTS.applyFailed },
  );
  if (!inserted) return false;
  target.prependHistoryItem(createRoleHistoryItem(card, now()));
  target.closeRoleView();
  target.showToast(ROLE_TEXTS.applied);
  return true;
}
