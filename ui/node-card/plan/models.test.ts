import { describe, expect, it } from 'vitest';
import { defaultModelCatalog } from '../../ai/catalog';
import type { CanvasNode } from '../../canvas/model';
import { catalogModel, edge, node, preferences } from '../testing/planFixtures';
import { chooseModel, offeredModels, shortenModelName, shownModelName } from './models';

const VIDEO_IDS = defaultModelCatalog.filter((m) => m.category === 'video').map((m) => m.id);

function videoWithImages(count: number, extra: Partial<CanvasNode> = {}) {
  const target = node('v', 'video', extra);
  const images = Array.from({ length: count }, (_, i) => node(`i${i}`, 'image', { content: `https://x/${i}.png` }));
  return {
    node: target,
    allNodes: [target, ...images],
    edges: images.map((image) => edge(image.id, 'v')),
  };
}

describe('offered models', () => {
  it('offers the visible models of the type, plus the stored choice', () => {
    const target = node('i', 'image', { generationModelId: 'mj-v7' });
    const offered = offeredModels({
      node: target,
      models: defaultModelCatalog,
      preferences: preferences({ image: ['gpt-image-2'] }),
      allNodes: [target],
      edges: [],
    });
    expect(offered.map((m) => m.id)).toEqual(['gpt-image-2', 'mj-v7']);
  });

  it('matches a stored upstream id and the same video product', () => {
    const image = node('i', 'image', { generationModelId: 'gemini-2.5-flash-image' });
    expect(
      offeredModels({
        node: image,
        models: defaultModelCatalog,
        preferences: preferences({}),
        allNodes: [image],
        edges: [],
      }).map((m) => m.id),
    ).toEqual(['nano-banana']);
    const video = node('v', 'video', { generationModelId: 'doubao-seedance-2-0-260128' });
    const offered = offeredModels({
      node: video,
      models: defaultModelCatalog,
      preferences: preferences({}),
      allNodes: [video],
      edges: [],
    });
    expect(offered.map((m) => m.id)).toEqual(['seedance-2.0']);
  });

  it('offers every accepting video model when none of them is visible', () => {
    const graph = videoWithImages(1);
    const offered = offeredModels({ ...graph, models: defaultModelCatalog, preferences: preferences({}) });
    expect(offered.length).toBeGreaterThan(1);
    expect(offered.every((m) => VIDEO_IDS.includes(m.id))).toBe(true);
  });

  it('offers nothing for ten connected images and keeps the previous choice', () => {
    const graph = videoWithImages(10, { generationModelId: 'seedance-2.0' });
    const offered = offeredModels({
      ...graph,
      models: defaultModelCatalog,
      preferences: preferences({ video: VIDEO_IDS }),
    });
    expect(offered).toEqual([]);
    const previous = catalogModel('seedance-2.0');
    expect(chooseModel(graph.node, offered, previous)).toBe(previous);
  });

  it('gives other node types the built-in text models', () => {
    const doodle = node('d', 'doodle');
    const offered = offeredModels({ node: doodle, models: [], preferences: undefined, allNodes: [doodle], edges: [] });
    expect(offered.length).toBeGreaterThan(0);
    expect(offered.every((m) => m.category === 'llm')).toBe(true);
  });
});

describe('chosen model', () => {
  const offered = ['seedance-2.0', 'seedance-2.0-fast', 'happyhorse-1.0'].map((id) => catalogModel(id));

  it.each<[string | undefined, string | undefined, string]>([
    ['seedance-2.0-fast', undefined, 'seedance-2.0-fast'],
    // the upstream id of a catalogue model
    ['doubao-seedance-2-0-fast-260128', undefined, 'seedance-2.0-fast'],
    // a relay id of the same product
    ['seedance-2.0-fast-720p', undefined, 'seedance-2.0-fast'],
    // unknown: the previous one while offered, else the first
    ['no-such-model', 'happyhorse-1.0', 'happyhorse-1.0'],
    ['no-such-model', 'hailuo-h3', 'seedance-2.0'],
    [undefined, undefined, 'seedance-2.0'],
  ])('stored %s, previous %s → %s', (stored, previous, expected) => {
    const target = node('v', 'video', { generationModelId: stored });
    expect(chooseModel(target, offered, previous ? catalogModel(previous) : undefined)?.id).toBe(expected);
  });
});

describe('shown model name', () => {
  it.each([
    ['Veo 3.1 Components', 'Veo 3.1'],
    ['Qwen 3.6 Max Preview', 'Qwen 3.6 Max'],
    ['Kimi K3 thinking 2', 'Kimi K3'],
    ['Preview Model', 'Preview Model'],
    ['GPT-5.5', 'GPT-5.5'],
  ])('%s → %s', (name, short) => {
    expect(shortenModelName(name)).toBe(short);
  });

  it('names a historic node without a recorded model', () => {
    const model = catalogModel('glm-5');
    expect(shownModelName(node('t', 'text', { historyModelUnavailable: true }), model)).toBe('历史模型未记录');
    expect(shownModelName(node('t', 'text'), model)).toBe('GLM 5');
    expect(shownModelName(node('t', 'text'), undefined)).toBe('');
  });
});
