import { describe, expect, it } from 'vitest';
import { chatModelCatalog, defaultModelCatalog, imageModelCatalog, resolveRequestModelId } from './catalog';
import { imageCapabilityTable, normalizeImageModelId } from './capabilities/image';
import { imagePriceByRequestModel, imagePriceByResolution } from './capabilities/imagePrices';
import { normalizeVideoModelId, videoCapabilityTable } from './capabilities/video';
import { createDefaultModelPreferences } from './modelPreferences';

// Written out again from the product's model list: category | id | name | provider | upstream id.
const GOLDEN = `
llm|deepseek-v4-flash|DeepSeek V4 Flash|DeepSeek|
llm|deepseek-v4-pro|DeepSeek V4 Pro|DeepSeek|
llm|kimi-k3|Kimi K3|Kimi|
llm|doubao-seed-2.0-code|Doubao Seed 2.0 Code|Doubao|
llm|doubao-seed-evolving|Doubao Seed Evolving|Doubao|
llm|doubao-seed-2.1-pro|Doubao Seed 2.1 Pro|Doubao|
llm|doubao-seed-2.0-pro|Doubao Seed 2.0 Pro|Doubao|
llm|glm-5.2|GLM 5.2|Z.AI|
llm|qwen3.6-flash|Qwen 3.6 Flash|Alibaba|
llm|doubao-seed-2.0-mini|Doubao Seed 2.0 Mini|Doubao|
llm|glm-5v-turbo|GLM 5V Turbo|Z.AI|
llm|doubao-seed-2.0-lite|Doubao Seed 2.0 Lite|Doubao|
llm|doubao-seed-2.1-turbo|Doubao Seed 2.1 Turbo|Doubao|
llm|glm-5-turbo|GLM 5 Turbo|Z.AI|
llm|glm-5|GLM 5|Z.AI|
llm|glm-5.1|GLM 5.1|Z.AI|
llm|qwen3.6-max-preview|Qwen 3.6 Max Preview|Alibaba|
llm|minimax-m2.7|MiniMax M2.7|MiniMax|
llm|gpt-5.4|GPT-5.4|OpenAI|
llm|gpt-5.5|Chat GPT-5.5|OpenAI|
llm|gpt-5.6-luna|GPT-5.6 Luna|OpenAI|
llm|gpt-5.6-sol|GPT-5.6 Sol|OpenAI|
llm|gpt-5.6-terra|GPT-5.6 Terra|OpenAI|
llm|qwen3.6-plus|Qwen 3.6 Plus|Alibaba|
llm|qwen3.7-max|Qwen 3.7 Max|Alibaba|
llm|qwen3.7-plus|Qwen 3.7 Plus|Alibaba|
image|gpt-image-2|GPT Image 2|OpenAI|
image|grok-image-1.5|Grok Image 1.5|xAI|
image|nano-banana|Nano Banana|Google|gemini-2.5-flash-image
image|nano-banana-pro|Nano Banana Pro|Banana|
image|nano-banana-2|Nano Banana 2|Banana|
image|gemini-3.1-flash-lite-image|Nano Banana 2 Lite|Banana|
image|mj-v7|MJ V7|Midjourney|
image|mj-v8.1|MJ V8.1|Midjourney|
image|mj-niji7|MJ Niji7|Midjourney|
image|seedream-v5-pro|Seedream 5 Pro|Doubao|
video|seedance-2.0|Seedance 2.0|Seedance|doubao-seedance-2-0-260128
video|seedance-2.0-wide|Seedance 2.0 宽审核|Seedance|doubao-seedance-2-0-filter-off
video|seedance-2.0-fast|Seedance 2.0 Fast|Seedance|doubao-seedance-2-0-fast-260128
video|seedance-2.0-fast-wide|Seedance 2.0 Fast 宽审核|Seedance|doubao-seedance-2-0-fast-filter-off
video|seedance-2.0-mini|Seedance 2.0 Mini|Seedance|dreamina-seedance-2-0-mini
video|seedance-2.0-mini-wide|Seedance 2.0 Mini 宽审核|Seedance|dreamina-seedance-2-0-mini-filter-off
video|happyhorse-1.0|HappyHorse 1.0|Alibaba|
video|happyhorse-1.1|HappyHorse 1.1|Alibaba|
video|gemini-omni-flash|Omni Flash 10s|ZelkAI Route|omni_flash-10s
video|grok-1.5-video|Grok Video 1.5|xAI|
video|hailuo-h3|Hailuo H3|MiniMax|
music|minimax-speech-2.6-hd|Minimax Speech 2.6 HD|Minimax|speech-2.6-hd
music|minimax-speech-2.6-turbo|Minimax Speech 2.6 Turbo|Minimax|speech-2.6-turbo
music|doubao-seed-audio-1.0|Doubao Seed Audio 1.0|Doubao|
music|suno-5.5|Suno 5.5|Suno|suno_music
`
  .trim()
  .split('\n');

describe('model catalogue', () => {
  it('holds the 51 models in order, each with empty relay fields', () => {
    expect(defaultModelCatalog.map((m) => [m.category, m.id, m.name, m.provider, m.modelId ?? ''].join('|'))).toEqual(
      GOLDEN,
    );
    for (const model of defaultModelCatalog) {
      expect(model).toMatchObject({ apiEndpoint: '', apiKey: '', connectionStatus: 'idle' });
      expect(model.customRelayEnabled).toBeUndefined();
    }
    expect(new Set(defaultModelCatalog.map((m) => m.id)).size).toBe(51);
    expect(chatModelCatalog.map((m) => m.id)).toEqual(
      GOLDEN.filter((l) => l.startsWith('llm|')).map((l) => l.split('|')[1]),
    );
    expect(imageModelCatalog).toHaveLength(10);
    expect(imageModelCatalog.every((m) => m.category === 'image')).toBe(true);
  });

  it('folds every image and video id onto a capability table key', () => {
    for (const model of defaultModelCatalog.filter((m) => m.category === 'image')) {
      expect(imageCapabilityTable, model.id).toHaveProperty([normalizeImageModelId(model.id)]);
      if (model.modelId) expect(normalizeImageModelId(model.modelId)).toBe(normalizeImageModelId(model.id));
    }
    for (const model of defaultModelCatalog.filter((m) => m.category === 'video')) {
      expect(normalizeVideoModelId(model.id), model.id).toBe(model.id);
      expect(videoCapabilityTable).toHaveProperty([model.id]);
      // The upstream id names the same product, so an answer naming it is recognised.
      if (model.modelId) expect(normalizeVideoModelId(model.modelId), model.modelId).toBe(model.id);
    }
  });

  it('shows by default only ids the catalogue has', () => {
    const ids = new Set(defaultModelCatalog.map((m) => m.id));
    const visible = createDefaultModelPreferences().visibleModelIds;
    for (const [category, list] of Object.entries(visible)) {
      for (const id of list) expect(defaultModelCatalog.find((m) => m.id === id)?.category, id).toBe(category);
    }
    expect([...Object.values(visible)].flat().every((id) => ids.has(id))).toBe(true);
  });

  it('prices only models and tiers the image table knows', () => {
    for (const key of Object.keys(imagePriceByRequestModel)) {
      expect(imageCapabilityTable, key).toHaveProperty([normalizeImageModelId(key)]);
    }
    for (const [model, tiers] of Object.entries(imagePriceByResolution)) {
      expect(
        Object.keys(tiers).every((tier) => imageCapabilityTable[model].resolutions.includes(tier)),
        model,
      ).toBe(true);
    }
    // Every request id a tier can send has its own price.
    for (const record of Object.values(imageCapabilityTable)) {
      for (const id of Object.values(record.resolutionModels ?? {}))
        expect(imagePriceByRequestModel).toHaveProperty([id]);
    }
  });

  it.each([
    [{ id: 'nano-banana', modelId: ' gemini-2.5-flash-image ' }, 'gemini-2.5-flash-image'],
    [{ id: 'gpt-image-2', modelId: '   ' }, 'gpt-image-2'],
    [{ id: 'kimi-k3' }, 'kimi-k3'],
    [null, ''],
  ])('sends %o upstream as %s', (model, expected) => {
    expect(resolveRequestModelId(model)).toBe(expected);
  });
});
