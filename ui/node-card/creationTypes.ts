// The node types a user can create, in the order the type chooser offers them.
import { Box, Brush, Image, Music, Type, Video, type LucideIcon } from 'lucide-react';
import type { CanvasNodeKind } from '../canvas/model';
import type { DictionaryKey } from '../foundation/dictionaries';

export interface NodeCreationType {
  type: CanvasNodeKind;
  labelKey: DictionaryKey;
  icon: LucideIcon;
}

export const NODE_CARD_CREATION_TYPES: readonly NodeCreationType[] = [
  { type: 'text', labelKey: 'text', icon: Type },
  { type: 'image', labelKey: 'image', icon: Image },
  { type: 'video', labelKey: 'video', icon: Video },
  { type: 'audio', labelKey: 'audio', icon: Music },
  { type: '3d', labelKey: '3d', icon: Box },
  { type: 'doodle', labelKey: 'doodle', icon: Brush },
];
