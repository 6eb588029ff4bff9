// Translating a prompt between Chinese and English: only its text segments go to a text model,
// the reference chips stay where they are whatever the model answers.
import { chatModelCatalog, type ModelDefinition } from '../../ai/catalog';
import type { ChatMessage } from '../../ai/text';
import { stripThinkBlocks } from '../../ai/text';
import { displayNodeType, type CanvasNode, type PromptSegment } from '../../canvas/model';

export const TRANSLATION_TEXTS = {
  nothingToTranslate: '请先输入需要翻译的提示词',
  noTextModel: '没有可用的文字模型，请先在模型设置中启用一个文字模型。',
  badFormat: '翻译结果格式不正确',
  incomplete: '翻译结果不完整，请重试',
  failed: '提示词翻译失败，请稍后重试',
  /** The prompt or the project changed while the model answered: the answer is not written. */
  outdated: '翻译返回前提示词已改动，译文未写入，请重新翻译',
  done: (target: TranslationTarget) => `已翻译为${target}，引用素材保持不变`,
} as const;

export type TranslationTarget = '英文' | '简体中文';

export interface TranslationItem {
  /** Position of the segment in the prompt's segment list. */
  index: number;
  text: string;
}

export function translationItems(segments: readonly PromptSegment[]): TranslationItem[] {
  return segments.flatMap((segment, index) =>
    segment.type === 'text' && segment.text.trim() !== '' ? [{ index, text: segment.text }] : [],
  );
}

const CJK = /[\u3400-\u9fff]/;

export function translationTarget(items: readonly TranslationItem[]): TranslationTarget {
  return items.some((item) => CJK.test(item.text)) ? '英文' : '简体中文';
}

export function translationMessages(items: readonly TranslationItem[], target: TranslationTarget): ChatMessage[] {
  const system =
    `你是专业 AI 创作提示词翻译器。把输入数组中的 text 翻译为${target}。` +
    '保留镜头参数、模型参数、专有名词、换行、段落和占位符，不要扩写或解释。' +
    '严格返回 JSON 数组，每项保持原 index，只允许包含 index 和 text 字段，不要 Markdown 代码块。';
  return [
    { role: 'system', content: system },
    { role: 'user', content: JSON.stringify(items) },
  ];
}

const LEADING_FENCE = /^\s*```(?:json)?/i;
const TRAILING_FENCE = /```\s*$/;

/** The translated texts by segment index; throws the user's text when the answer is unusable. */
export function readTranslationAnswer(answer: string, items: readonly TranslationItem[]): Map<number, string> {
  const unfenced = stripThinkBlocks(answer).replace(LEADING_FENCE, '').replace(TRAILING_FENCE, '').trim();
  const start = unfenced.indexOf('[');
  const end = unfenced.lastIndexOf(']');
  const listText = start >= 0 && end > start ? unfenced.slice(start, end + 1) : unfenced;
  let parsed: unknown;
  try {
    parsed = JSON.parse(listText);
  } catch {
    throw new Error(TRANSLATION_TEXTS.badFormat);
  }
  if (!Array.isArray(parsed)) throw new Error(TRANSLATION_TEXTS.badFormat);
  // Only the indices that were sent count: an index naming a chip or nothing at all is ignored.
  const sent = new Set(items.map((item) => item.index));
  const translations = new Map<number, string>();
  for (const entry of parsed as unknown[]) {
    if (typeof entry !== 'object' || entry === null) continue;
    const { index, text } = entry as { index?: unknown; text?: unknown };
    if (typeof index === 'number' && typeof text === 'string' && sent.has(index) && !translations.has(index)) {
      translations.set(index, text);
    }
  }
  if (translations.size !== sent.size) throw new Error(TRANSLATION_TEXTS.incomplete);
  return translations;
}

export function applyTranslations(
  segments: readonly PromptSegment[],
  translations: ReadonlyMap<number, string>,
): PromptSegment[] {
  return segments.map((segment, index) => {
    const text = translations.get(index);
    return segment.type === 'text' && text !== undefined ? { type: 'text', text } : segment;
  });
}

/** A text node's own text model, else the audio assistant's, else the first text model known. */
export function translationModel(
  node: CanvasNode,
  chosenModel: ModelDefinition | undefined,
  models: readonly ModelDefinition[],
): ModelDefinition | undefined {
  if (displayNodeType(node.type) === 'text' && chosenModel?.category === 'llm') return chosenModel;
  const textModels = models.filter((model) => model.category === 'llm');
  return textModels.find((model) => model.id === node.audioAssistantModelId) ?? textModels[0] ?? chatModelCatalog[0];
}

export type ChatCall = (model: ModelDefinition, messages: ChatMessage[]) => Promise<string>;

export interface TranslationRequest {
  segments: readonly PromptSegment[];
  model: ModelDefinition;
  chat: ChatCall;
}

export interface TranslationResult {
  segments: PromptSegment[];
  target: TranslationTarget;
}

/** Asks the model and returns the prompt with its texts translated; throws the user's text. */
export async function requestPromptTranslation({
  segments,
  model,
  chat,
}: TranslationRequest): Promise<TranslationResult> {
  const items = translationItems(segments);
  if (items.length === 0) throw new Error(TRANSLATION_TEXTS.nothingToTranslate);
  const target = translationTarget(items);
  const answer = await chat(model, translationMessages(items, target));
  return { segments: applyTranslations(segments, readTranslationAnswer(answer, items)), target };
}

export const translationErrorText = (error: unknown): string =>
  error instanceof Error && error.message ? error.message : TRANSLATION_TEXTS.failed;
