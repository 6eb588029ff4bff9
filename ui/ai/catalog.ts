// The fixed model catalogue: every model the program offers, in the order it shows them.

/** The wire protocol an own relay speaks. */
export type RelayProtocolId = 'openai-v1' | 'zizi-v8' | 'wetoken-seedance-v3';

export type ModelCategory = 'llm' | 'image' | 'video' | 'music';

export const MODEL_CATEGORIES: readonly ModelCategory[] = ['llm', 'image', 'video', 'music'];

export type ConnectionStatus = 'idle' | 'testing' | 'success' | 'error';

export interface ModelDefinition {
  /** Catalogue key, also used in preferences, the stored order, key storage and keychain accounts. */
  id: string;
  /** Upstream model id when it differs from `id`. */
  modelId?: string;
  name: string;
  provider: string;
  category: ModelCategory;
  /** Own-relay address; empty in the catalogue. */
  apiEndpoint: string;
  /** Own-relay key held while the program runs; never stored outside session storage and the keychain. */
  apiKey: string;
  connectionStatus: ConnectionStatus;
  connectionMessage?: string;
  customRelayEnabled?: boolean;
  customRelayProtocol?: RelayProtocolId;
  customRelayModelId?: string;
}

type Row = [id: string, name: string, provider: string, modelId?: string];

const row = (category: ModelCategory, [id, name, provider, modelId]: Row): ModelDefinition => ({
  id,
  ...(modelId === undefined ? {} : { modelId }),
  name,
  provider,
  category,
  apiEndpoint: '',
  apiKey: '',
  connectionStatus: 'idle',
});

const llmRows: Row[] = [
  ['deepseek-v4-flash', 'DeepSeek V4 Flash', 'DeepSeek'],
  ['deepseek-v4-pro', 'DeepSeek V4 Pro', 'DeepSeek'],
  ['kimi-k3', 'Kimi K3', 'Kimi'],
  ['doubao-seed-2.0-code', 'Doubao Seed 2.0 Code', 'Doubao'],
  ['doubao-seed-evolving', 'Doubao Seed Evolving', 'Doubao'],
  ['doubao-seed-2.1-pro', 'Doubao Seed 2.1 Pro', 'Doubao'],
  ['doubao-seed-2.0-pro', 'Doubao Seed 2.0 Pro', 'Doubao'],
  ['glm-5.2', 'GLM 5.2', 'Z.AI'],
  ['qwen3.6-flash', 'Qwen 3.6 Flash', 'Alibaba'],
  ['doubao-seed-2.0-mini', 'Doubao Seed 2.0 Mini', 'Doubao'],
  ['glm-5v-turbo', 'GLM 5V Turbo', 'Z.AI'],
  ['doubao-seed-2.0-lite', 'Doubao Seed 2.0 Lite', 'Doubao'],
  ['doubao-seed-2.1-turbo', 'Doubao Seed 2.1 Turbo', 'Doubao'],
  ['glm-5-turbo', 'GLM 5 Turbo', 'Z.AI'],
  ['glm-5', 'GLM 5', 'Z.AI'],
  ['glm-5.1', 'GLM 5.1', 'Z.AI'],
  ['qwen3.6-max-preview', 'Qwen 3.6 Max Preview', 'Alibaba'],
  ['minimax-m2.7', 'MiniMax M2.7', 'MiniMax'],
  ['gpt-5.4', 'GPT-5.4', 'OpenAI'],
  ['gpt-5.5', 'Chat GPT-5.5', 'OpenAI'],
  ['gpt-5.6-luna', 'GPT-5.6 Luna', 'OpenAI'],
  ['gpt-5.6-sol', 'GPT-5.6 Sol', 'OpenAI'],
  ['gpt-5.6-terra', 'GPT-5.6 Terra', 'OpenAI'],
  ['qwen3.6-plus', 'Qwen 3.6 Plus', 'Alibaba'],
  ['qwen3.7-max', 'Qwen 3.7 Max', 'Alibaba'],
  ['qwen3.7-plus', 'Qwen 3.7 Plus', 'Alibaba'],
];

const imageRows: Row[] = [
  ['gpt-image-2', 'GPT Image 2', 'OpenAI'],
  ['grok-image-1.5', 'Grok Image 1.5', 'xAI'],
  ['nano-banana', 'Nano Banana', 'Google', 'gemini-2.5-flash-image'],
  ['nano-banana-pro', 'Nano Banana Pro', 'Banana'],
  ['nano-banana-2', 'Nano Banana 2', 'Banana'],
  ['gemini-3.1-flash-lite-image', 'Nano Banana 2 Lite', 'Banana'],
  ['mj-v7', 'MJ V7', 'Midjourney'],
  ['mj-v8.1', 'MJ V8.1', 'Midjourney'],
  ['mj-niji7', 'MJ Niji7', 'Midjourney'],
  ['seedream-v5-pro', 'Seedream 5 Pro', 'Doubao'],
];

const videoRows: Row[] = [
  ['seedance-2.0', 'Seedance 2.0', 'Seedance', 'doubao-seedance-2-0-260128'],
  ['seedance-2.0-wide', 'Seedance 2.0 宽审核', 'Seedance', 'doubao-seedance-2-0-filter-off'],
  ['seedance-2.0-fast', 'Seedance 2.0 Fast', 'Seedance', 'doubao-seedance-2-0-fast-260128'],
  ['seedance-2.0-fast-wide', 'Seedance 2.0 Fast 宽审核', 'Seedance', 'doubao-seedance-2-0-fast-filter-off'],
  ['seedance-2.0-mini', 'Seedance 2.0 Mini', 'Seedance', 'dreamina-seedance-2-0-mini'],
  ['seedance-2.0-mini-wide', 'Seedance 2.0 Mini 宽审核', 'Seedance', 'dreamina-seedance-2-0-mini-filter-off'],
  ['happyhorse-1.0', 'HappyHorse 1.0', 'Alibaba'],
  ['happyhorse-1.1', 'HappyHorse 1.1', 'Alibaba'],
  ['gemini-omni-flash', 'Omni Flash 10s', 'ZelkAI Route', 'omni_flash-10s'],
  ['grok-1.5-video', 'Grok Video 1.5', 'xAI'],
  ['hailuo-h3', 'Hailuo H3', 'MiniMax'],
];

const musicRows: Row[] = [
  ['minimax-speech-2.6-hd', 'Minimax Speech 2.6 HD', 'Minimax', 'speech-2.6-hd'],
  ['minimax-speech-2.6-turbo', 'Minimax Speech 2.6 Turbo', 'Minimax', 'speech-2.6-turbo'],
  ['doubao-seed-audio-1.0', 'Doubao Seed Audio 1.0', 'Doubao'],
  ['suno-5.5', 'Suno 5.5', 'Suno', 'suno_music'],
];

export const defaultModelCatalog: readonly ModelDefinition[] = [
  ...llmRows.map((r) => row('llm', r)),
  ...imageRows.map((r) => row('image', r)),
  ...videoRows.map((r) => row('video', r)),
  ...musicRows.map((r) => row('music', r)),
];

/** Default model list of the assistant chat. */
export const chatModelCatalog: readonly ModelDefinition[] = defaultModelCatalog.filter((m) => m.category === 'llm');

/** Model menu of the storyboard editor. */
export const imageModelCatalog: readonly ModelDefinition[] = defaultModelCatalog.filter((m) => m.category === 'image');

/** The id sent upstream on the official route. */
export function resolveRequestModelId(model: Pick<ModelDefinition, 'id' | 'modelId'> | null | undefined): string {
  if (!model) return '';
  const upstream = model.modelId?.trim() ?? '';
  return upstream || model.id;
}
