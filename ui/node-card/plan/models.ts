// Which models a card offers for its node, which one is chosen, and the name its buttons show.
import { isSameVideoProductModel, videoModelAcceptsReferences, type ReferenceKind } from '../../ai/capabilities/video';
import { chatModelCatalog, resolveRequestModelId, type ModelCategory, type ModelDefinition } from '../../ai/catalog';
import type { ModelPreferences } from '../../ai/modelPreferences';
import { displayNodeType, type CanvasEdge, type CanvasNode } from '../../canvas/model';
import { ownEntry } from '../../foundation/ownEntry';
import { nodesById } from '../../canvas/graph/nodeIndex';

export const HISTORY_MODEL_UNAVAILABLE = '历史模型未记录';

const CATEGORY_OF_TYPE: Partial<Record<string, ModelCategory>> = {
  text: 'llm',
  image: 'image',
  video: 'video',
  audio: 'music',
};

/** The media kinds of the nodes feeding `nodeId`, in edge order; text sources do not count. */
export function upstreamMediaKinds(
  nodeId: string,
  allNodes: readonly CanvasNode[],
  edges: readonly CanvasEdge[],
): ReferenceKind[] {
  const byId = nodesById(allNodes);
  const kinds: ReferenceKind[] = [];
  for (const edge of edges) {
    if (edge.target !== nodeId) continue;
    const source = byId.get(edge.source);
    if (!source) continue;
    const type = displayNodeType(source.type);
    if (type === 'image' || type === 'doodle') kinds.push('image');
    else if (type === 'video' || type === 'audio') kinds.push(type);
  }
  return kinds;
}

function isVisibleFor(model: ModelDefinition, visibleIds: readonly string[], chosenId: string): boolean {
  if (visibleIds.includes(model.id) || model.id === chosenId) return true;
  if (chosenId && model.modelId === chosenId) return true;
  if (model.category !== 'video') return false;
  return [...visibleIds, chosenId].some((id) => isSameVideoProductModel(model.id, id));
}

export interface OfferedModelsInput {
  node: CanvasNode;
  models: readonly ModelDefinition[];
  preferences: ModelPreferences | undefined;
  allNodes: readonly CanvasNode[];
  edges: readonly CanvasEdge[];
}

export function offeredModels({ node, models, preferences, allNodes, edges }: OfferedModelsInput): ModelDefinition[] {
  const category = ownEntry(CATEGORY_OF_TYPE, displayNodeType(node.type));
  if (!category) return [...chatModelCatalog];
  const visibleIds = preferences?.visibleModelIds?.[category] ?? [];
  const chosenId = node.generationModelId ?? '';
  const ofCategory = models.filter((model) => model.category === category);
  if (category !== 'video') return ofCategory.filter((model) => isVisibleFor(model, visibleIds, chosenId));
  const kinds = upstreamMediaKinds(node.id, allNodes, edges);
  const accepting = ofCategory.filter((model) => videoModelAcceptsReferences(resolveRequestModelId(model), kinds));
  const visible = accepting.filter((model) => isVisibleFor(model, visibleIds, chosenId));
  return visible.length > 0 ? visible : accepting;
}

/** The stored choice, else the previous one while still offered, else the first; nothing offered keeps the previous. */
export function chooseModel(
  node: CanvasNode,
  offered: readonly ModelDefinition[],
  previous: ModelDefinition | undefined,
): ModelDefinition | undefined {
  if (offered.length === 0) return previous;
  const stored = node.generationModelId ?? '';
  const isVideo = displayNodeType(node.type) === 'video';
  const matching =
    stored &&
    (offered.find((model) => model.id === stored || model.modelId === stored) ??
      (isVideo ? offered.find((model) => isSameVideoProductModel(model.id, stored)) : undefined));
  if (matching) return matching;
  return (previous && offered.find((model) => model.id === previous.id)) ?? offered[0];
}

const NAME_SUFFIX = /\s+(?:components|preview|thinking\s*\d+(?:\.\d+)?)$/i;

/** Button names lose a trailing " Components", " Preview" or " Thinking <n>". */
export function shortenModelName(name: string): string {
  return name.replace(NAME_SUFFIX, '');
}

export function shownModelName(node: CanvasNode, model: ModelDefinition | undefined): string {
  if (node.historyModelUnavailable) return HISTORY_MODEL_UNAVAILABLE;
  return model?.name ?? '';
}
