// The audio workbench's text assistant: which text model it asks, and the instruction it gives
// that model for lyrics, music or sound descriptions, or spoken lines.
import { getAudioModelProfile } from '../../ai/capabilities/audio';
import { chatModelCatalog, resolveRequestModelId, type ModelDefinition } from '../../ai/catalog';
import { resolveModelConnection } from '../../ai/connection';
import { chatCompletion } from '../../ai/text';

export type AudioAssistantKind = 'lyrics' | 'sound-design' | (string & {});

export const ASSISTANT_TEXTS = {
  noTextModel: '没有可用的文字模型，请先在模型设置中启用一个文字模型。',
} as const;

const INSTRUCTIONS = {
  lyrics: [
    '你是专业中文歌曲作词与结构设计助手。',
    '根据用户主题输出可直接交给音乐生成模型的完整歌词。',
    '使用 [Verse]、[Pre-Chorus]、[Chorus]、[Bridge] 等英文段落标记。',
    '歌词要有清晰叙事、押韵自然、避免解释和 Markdown 代码块。',
  ],
  // A music node's description is about the song, not about sound effects or read-aloud lines.
  music: [
    '你是专业音乐编曲与风格描述助手。',
    '把用户想法整理成可直接交给音乐生成模型的中文音乐描述。',
    '写清主题、情绪、速度、主要乐器、人声方式和段落变化。',
    '只输出最终音乐描述，不要写歌词，不要解释和 Markdown。',
  ],
  soundDesign: [
    '你是专业影视声音设计提示词助手。',
    '把用户想法整理成可直接交给声音生成模型的中文描述。',
    '写清场景、声音来源、材质、远近、强弱变化和时长；除非用户要求，否则不要音乐和人声。',
    '只输出最终声音描述，不要解释和 Markdown。',
  ],
  speech: [
    '你是专业台词与口播表演助手。',
    '根据用户的人物、情绪、语速、停顿和使用场景，改写出可直接进行 TTS 的台词。',
    '不要把音色设计说明混入要被朗读的台词；只输出最终台词，不要解释。',
  ],
} as const;

/** The system message for a kind on the node's audio model. */
export function assistantSystemMessage(kind: AudioAssistantKind, audioRequestId: string): string {
  if (kind === 'lyrics') return INSTRUCTIONS.lyrics.join('');
  const mode = getAudioModelProfile(audioRequestId).mode;
  if (mode === 'music') return INSTRUCTIONS.music.join('');
  if (mode === 'sound-design') return INSTRUCTIONS.soundDesign.join('');
  return INSTRUCTIONS.speech.join('');
}

const isTextModel = (model: ModelDefinition) => model.category === 'llm';

/** The node's chosen text model, else the first one the user has, else the first built-in one. */
export function audioAssistantModel(
  models: readonly ModelDefinition[],
  chosenId: string | undefined,
): ModelDefinition | undefined {
  const texts = models.filter(isTextModel);
  return (chosenId && texts.find((model) => model.id === chosenId)) || texts[0] || chatModelCatalog[0];
}

/** The assistant's caption: its name and the model id its requests carry. */
export function assistantModelCaption(model: ModelDefinition | undefined): string {
  if (!model) return '';
  const relayId = model.customRelayEnabled === true ? model.customRelayModelId?.trim() : '';
  return `${model.name} · ${relayId || resolveRequestModelId(model)}`;
}

export async function runAudioTextAssistant(
  model: ModelDefinition | undefined,
  audioRequestId: string,
  text: string,
  kind: AudioAssistantKind,
): Promise<string> {
  if (!model) throw new Error(ASSISTANT_TEXTS.noTextModel);
  const connection = resolveModelConnection(model);
  return chatCompletion(connection.apiBase, connection.apiKey, connection.requestModelId, [
    { role: 'system', content: assistantSystemMessage(kind, audioRequestId) },
    { role: 'user', content: text },
  ]);
}
