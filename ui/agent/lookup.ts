// How a command names things: nodes by id or exact name, models by id, upstream id or display name.
import { resolveRequestModelId, type ModelCategory, type ModelDefinition } from '../ai/catalog';
import { isSameVideoProductModel } from '../ai/capabilities/video';
import type { CanvasNode } from '../canvas/model';

/** A failure of one command; its message is the command's result text. */
export class AgentCommandFailure extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'AgentCommandFailure';
  }
}

export const AGENT_LOOKUP_MESSAGES = {
  ambiguousNode: (reference: string) => `节点名称“${reference}”不唯一，请使用节点 ID`,
  missingNode: (reference: string) => `未找到节点“${reference}”`,
  missingModel: (model: string) => `未找到指定模型“${model}”，请检查模型 ID 或显示名称`,
} as const;

export const AGENT_MODEL_ALIASES: Readonly<Record<string, string>> = Object.freeze({
  'image-2': 'gpt-image-2',
  'image 2': 'gpt-image-2',
  'gpt image 2': 'gpt-image-2',
});

const NODE_MODEL_CATEGORIES: Readonly<Record<string, ModelCategory>> = Object.freeze({
  text: 'llm',
  audio: 'music',
  image: 'image',
  video: 'video',
});

export function modelCategoryForNodeType(type: string): ModelCategory | null {
  return Object.hasOwn(NODE_MODEL_CATEGORIES, type) ? NODE_MODEL_CATEGORIES[type] : null;
}

export function normalizeModelQuery(query: string): string {
  return query.trim().toLowerCase().replace(/\s+/g, ' ');
}

export function findModelForAgent(
  models: readonly ModelDefinition[],
  category: ModelCategory,
  query: string,
): ModelDefinition | null {
  const inCategory = models.filter((model) => model.category === category);
  const wanted = normalizeModelQuery(query);
  if (wanted === '') return inCategory[0] ?? null;
  const mapped = Object.hasOwn(AGENT_MODEL_ALIASES, wanted) ? AGENT_MODEL_ALIASES[wanted] : wanted;
  const found = inCategory.find(
    (model) =>
      normalizeModelQuery(model.id) === mapped ||
      (model.modelId !== undefined && normalizeModelQuery(model.modelId) === mapped) ||
      normalizeModelQuery(model.name) === wanted,
  );
  if (found) return found;
  if (category !== 'video') return null;
  return inCategory.find((model) => isSameVideoProductModel(model.id, wanted)) ?? null;
}

/** The model a command names for a node of this type: the found model's request id, or the raw text. */
export function resolveAgentModelId(
  models: readonly ModelDefinition[],
  type: string,
  model: string | undefined,
): string | undefined {
  if (model === undefined) return undefined;
  const category = modelCategoryForNodeType(type);
  if (model.trim() === '' || !category) return model;
  const found = findModelForAgent(models, category, model);
  if (!found) throw new AgentCommandFailure(AGENT_LOOKUP_MESSAGES.missingModel(model));
  return resolveRequestModelId(found);
}

export function findNodeByIdOrName(nodes: readonly CanvasNode[], reference: string): CanvasNode {
  const byId = nodes.find((node) => node.id === reference);
  if (byId) return byId;
  const named = nodes.filter((node) => (node.name ?? '') === reference);
  if (named.length > 1) throw new AgentCommandFailure(AGENT_LOOKUP_MESSAGES.ambiguousNode(reference));
  if (named.length === 0) throw new AgentCommandFailure(AGENT_LOOKUP_MESSAGES.missingNode(reference));
  return named[0];
}

/** How results name a node. */
export const agentNodeLabel = (node: Pick<CanvasNode, 'id' | 'name'>) => node.name || node.id;
