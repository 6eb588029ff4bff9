// Card callbacks whose owners are not mounted yet: runtime previews. Each is a named seam the
// owning work replaces; until then the card's control does nothing.
import type { NodeCardProps } from '../../node-card/nodeCardProps';

export type PendingCardSeams = Pick<NodeCardProps, 'getRuntimePreviewUrl' | 'onRegisterRuntimePreview'>;

const nothing = () => undefined;

export const PENDING_CARD_SEAMS: PendingCardSeams = Object.freeze({
  getRuntimePreviewUrl: nothing,
  onRegisterRuntimePreview: nothing,
});
