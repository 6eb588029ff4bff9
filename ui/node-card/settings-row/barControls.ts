// What every control of the prompt bar reads and writes through.
import type { CanvasNode, NodePatch } from '../../canvas/model';
import type { CardSizes } from '../cardModel';
import type { NodeCardSizeConfig } from '../nodeCardProps';
import type { GenerationPlan } from '../plan/useGenerationPlan';
import type { EditorDropdowns } from '../prompt-bar/useEditorDropdowns';

export interface BarControls {
  node: CanvasNode;
  /** The node's display type. */
  type: string;
  plan: GenerationPlan;
  isLight: boolean;
  sizes: CardSizes;
  sizeConfig: NodeCardSizeConfig;
  dropdowns: EditorDropdowns;
  update: (patch: NodePatch) => void;
  applyAspectRatio: (ratio: string) => void;
}
