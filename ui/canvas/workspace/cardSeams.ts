// Card callbacks whose owners are not mounted yet: node pointer moves and connections, the
// libraries, runtime previews, downloads and the preset manager. Each is a
// named seam the owning work replaces; until then the card's control does nothing.
import type { MouseEvent } from 'react';
import type { NodeCardProps } from '../../node-card/nodeCardProps';
import { computeClickSelection } from '../geometry';

export type PendingCardSeams = Pick<
  NodeCardProps,
  | 'onMoveEnd'
  | 'onConnectStart'
  | 'onConnectEnd'
  | 'onAssetAdd'
  | 'onOpenPresetManager'
  | 'getRuntimePreviewUrl'
  | 'onRegisterRuntimePreview'
  | 'onDownloadNode'
>;

const nothing = () => undefined;

export const PENDING_CARD_SEAMS: PendingCardSeams = Object.freeze({
  onMoveEnd: nothing,
  onConnectStart: nothing,
  onConnectEnd: nothing,
  onAssetAdd: nothing,
  onOpenPresetManager: nothing,
  getRuntimePreviewUrl: nothing,
  onRegisterRuntimePreview: nothing,
  onDownloadNode: nothing,
});

/** A plain click on a card until the node pointer interaction takes over: Shift, Ctrl or Meta add. */
export function clickSelection(
  selectedIds: string[],
  id: string,
  event: Pick<MouseEvent, 'shiftKey' | 'ctrlKey' | 'metaKey'>,
) {
  return computeClickSelection(selectedIds, id, event.shiftKey || event.ctrlKey || event.metaKey);
}
