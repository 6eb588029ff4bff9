// Card callbacks whose owners are not mounted yet: the libraries and runtime previews. Each is a named seam the owning work replaces; until then the card's
// control does nothing.
import type { NodeCardProps } from '../../node-card/nodeCardProps';

export type PendingCardSeams = Pick<NodeCardProps, 'onAssetAdd' | 'getRuntimePreviewUrl' | 'onRegisterRuntimePreview'>;

const nothing = () => undefined;

export const PENDING_CARD_SEAMS: PendingCardSeams = Object.freeze({
  onAssetAdd: nothing,
  getRuntimePreviewUrl: nothing,
  onRegisterRuntimePreview: nothing,
});
