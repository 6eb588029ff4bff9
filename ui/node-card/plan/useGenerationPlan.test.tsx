import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultModelCatalog, type ModelDefinition } from '../../ai/catalog';
import type { CanvasNode } from '../../canvas/model';
import { jsonAnswer, type FakeCloudFetch } from '../../foundation/cloud/fakeCloudFetch';
import { upstreamReferences } from '../promptSegments';
import {
  catalogModel,
  edge,
  installCloudAndClock,
  node,
  preferences,
  SIZES,
  type ManualClock,
} from '../testing/planFixtures';
import { useGenerationPlan, type GenerationPlanInput } from './useGenerationPlan';

const VIDEO_IDS = defaultModelCatalog.filter((m) => m.category === 'video').map((m) => m.id);

let cloud: FakeCloudFetch;
let clock: ManualClock;
let restore: () => void;
beforeEach(() => {
  ({ cloud, clock, restore } = installCloudAndClock());
});
afterEach(() => {
  cleanup();
  restore();
});

const settle = () => act(async () => {});

function input(
  target: CanvasNode,
  sources: CanvasNode[] = [],
  extra: Partial<GenerationPlanInput> = {},
): GenerationPlanInput {
  const allNodes = [target, ...sources];
  const edges = sources.map((source) => edge(source.id, target.id));
  return {
    node: target,
    allNodes,
    edges,
    models: defaultModelCatalog,
    projectModelPreferences: preferences({ llm: ['glm-5'], video: VIDEO_IDS }),
    currentProjectId: 'p1',
    segments: [{ type: 'text', text: target.promptText ?? '' }],
    upstream: upstreamReferences(target.id, allNodes, edges, (key) => key),
    defaultSizes: SIZES,
    getRuntimePreviewUrl: () => undefined,
    onUpdateNode: vi.fn(),
    active: true,
    ...extra,
  };
}

const quotes = () => cloud.paths().filter((path) => path === 'POST /api/ai/quote');

describe('useGenerationPlan', () => {
  it('mounts in one pass with its model chosen', () => {
    let passes = 0;
    const video = node('v', 'video', { generationModelId: 'seedance-2.0', promptText: 'sea' });
    const { result } = renderHook(() => {
      passes += 1;
      return useGenerationPlan(input(video, [], { active: false }));
    });
    expect(result.current.chosenModel).toBeDefined();
    expect(passes).toBe(1);
  });

  it('asks one quote for two prompt changes within 250 ms and shows its price', async () => {
    cloud.on('POST /api/ai/quote', () => jsonAnswer(200, { estimatedPoints: 7 }));
    const text = (promptText: string) => node('t', 'text', { promptText, generationModelId: 'glm-5' });
    const { result, rerender } = renderHook((props: GenerationPlanInput) => useGenerationPlan(props), {
      initialProps: input(text('a')),
    });
    expect(result.current.priceLabel.text).toBe('报价中');
    clock.advance(100);
    rerender(input(text('ab')));
    clock.advance(100);
    rerender(input(text('abc')));
    clock.advance(249);
    await settle();
    expect(quotes()).toEqual([]);
    clock.advance(1);
    await settle();
    expect(quotes()).toHaveLength(1);
    const body = (await cloud.requests[0].json()) as { request: { messages: { content: string }[] } };
    expect(body.request.messages[0].content).toContain('abc');
    expect(result.current.priceLabel.text).toBe('≈7点');
  });

  it('shows "自有" on an own relay and asks nothing', async () => {
    const relay: ModelDefinition = catalogModel('glm-5', { customRelayEnabled: true, apiKey: 'sk-1' });
    const { result } = renderHook(() =>
      useGenerationPlan(
        input(node('t', 'text', { promptText: 'hi', generationModelId: 'glm-5' }), [], { models: [relay] }),
      ),
    );
    clock.advance(1000);
    await settle();
    expect(result.current.priceLabel).toEqual({ text: '自有', title: '使用自有中转，不扣星辰点' });
    expect(result.current.generationQuoteRequest).toBeUndefined();
    expect(cloud.requests).toHaveLength(0);
    expect(result.current.requestPreview).not.toContain('sk-1');
  });

  it('reads the video route, patches an unsupported skip, and keeps the choice when ten images offer nothing', async () => {
    cloud.on('GET /api/ai/model-routes/seedance-2.0', () =>
      jsonAnswer(200, {
        routes: [
          { id: 'r1', name: 'main', provider: 'p', capabilities: { generationModerationStrategies: ['default'] } },
        ],
        preference: { mode: 'default', routeId: 'r1' },
      }),
    );
    cloud.on('POST /api/ai/quote', () => jsonAnswer(200, {}));
    const video = node('v', 'video', {
      generationModelId: 'seedance-2.0',
      videoModerationStrategy: 'skip',
      promptText: 'go',
    });
    const onUpdateNode = vi.fn();
    const images = (count: number) =>
      Array.from({ length: count }, (_, i) => node(`i${i}`, 'image', { content: `https://cdn/${i}.png` }));
    const { result, rerender } = renderHook((props: GenerationPlanInput) => useGenerationPlan(props), {
      initialProps: input(video, images(1), { onUpdateNode }),
    });
    await settle();
    expect(cloud.paths()).toContain('GET /api/ai/model-routes/seedance-2.0');
    expect(result.current.routeCapabilities).toMatchObject({ kind: 'video', routeId: 'r1' });
    expect(onUpdateNode).toHaveBeenCalledWith('v', { videoModerationStrategy: 'default' });
    rerender(input(video, images(10), { onUpdateNode }));
    expect(result.current.offeredModels).toEqual([]);
    expect(result.current.chosenModel?.id).toBe('seedance-2.0');
    expect(result.current.modelName).toBe('Seedance 2.0');
    clock.advance(250);
    await settle();
    expect(result.current.priceLabel.text).toBe('按实');
  });

  it('drops a route answer that arrives after the project changed', async () => {
    let answer!: () => void;
    cloud.on(
      'GET /api/ai/model-routes/seedance-2.0',
      () =>
        new Promise<Response>((resolve) => {
          answer = () =>
            resolve(
              jsonAnswer(200, {
                routes: [{ id: 'r1', name: 'main', provider: 'p', capabilities: {} }],
                preference: { mode: 'default', routeId: 'r1' },
              }),
            );
        }),
    );
    const video = node('v', 'video', { generationModelId: 'seedance-2.0', videoModerationStrategy: 'skip' });
    const onUpdateNode = vi.fn();
    const { result, rerender } = renderHook((props: GenerationPlanInput) => useGenerationPlan(props), {
      initialProps: input(video, [], { onUpdateNode }),
    });
    await settle();
    rerender(input(video, [], { onUpdateNode, currentProjectId: 'p2' }));
    answer();
    await settle();
    expect(result.current.routeCapabilities).toBeUndefined();
    expect(onUpdateNode).not.toHaveBeenCalled();
  });

  it('drops a pending quote on going inactive, and keeps the route answer for the next activation', async () => {
    cloud.on('GET /api/ai/model-routes/seedance-2.0', () =>
      jsonAnswer(200, {
        routes: [{ id: 'r1', name: 'main', provider: 'p', capabilities: {} }],
        preference: { mode: 'default', routeId: 'r1' },
      }),
    );
    cloud.on('POST /api/ai/quote', () => jsonAnswer(200, { estimatedPoints: 3 }));
    const video = node('v', 'video', { generationModelId: 'seedance-2.0', promptText: 'go' });
    const routes = () => cloud.paths().filter((path) => path.startsWith('GET /api/ai/model-routes/'));
    const { result, rerender } = renderHook((props: GenerationPlanInput) => useGenerationPlan(props), {
      initialProps: input(video, [], { active: false }),
    });
    expect(result.current.requestPreview).toContain('go');
    rerender(input(video));
    await settle();
    expect(result.current.routeCapabilities).toMatchObject({ routeId: 'r1' });
    rerender(input(video, [], { active: false }));
    clock.advance(1000);
    await settle();
    expect(quotes()).toEqual([]);
    expect(result.current.routeCapabilities).toMatchObject({ routeId: 'r1' });
    rerender(input(video));
    clock.advance(250);
    await settle();
    expect(routes()).toHaveLength(1);
    expect(quotes()).toHaveLength(1);
    expect(result.current.priceLabel.text).toBe('≈3点');
  });
});
