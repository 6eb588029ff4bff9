import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { getVideoModelCapabilities } from '../../ai/capabilities/video';
import { resetMediaTaskOwners } from '../../ai/mediaTaskOwners';
import {
  installFakeFetch,
  installManualClock,
  json,
  restoreFakes,
  runClock,
  type FakeFetch,
  type ManualClock,
} from '../../ai/testing/fakeFetch';
import type { CanvasNode } from '../../canvas/model';
import { sleep } from '../../foundation/clock';
import { createGenerationGate } from './generationGate';
import { submitGeneration } from './submitGeneration';
import { SUBMIT_TEXTS } from './texts';
import { graphHarness } from '../testing/generationFixtures';
import { edge, node } from '../testing/planFixtures';

const PNG = 'https://cdn.test/result.png';
const PNG_2 = 'https://cdn.test/result-2.png';
const REFERENCE = 'data:image/png;base64,iVBORw0KGgo=';

let fake: FakeFetch;
let clock: ManualClock;
beforeEach(() => {
  fake = installFakeFetch();
  clock = installManualClock();
  resetMediaTaskOwners();
  fake.on('POST /api/ai/media/references', () => json(200, { url: 'https://cdn.test/uploaded.png' }));
});
afterEach(restoreFakes);

const imageNode = (extra: Partial<CanvasNode> = {}) =>
  node('target', 'image', { generationModelId: 'gpt-image-2', name: '海报', ...extra });
const pictureSource = node('source', 'image', { content: REFERENCE });

async function run(harness: ReturnType<typeof graphHarness>, mode: 'default' | 'edit-current' = 'default') {
  const outcome = await runClock(clock, submitGeneration(harness.input(), harness.env, mode));
  expect(outcome.error).toBeUndefined();
}

const postsTo = (path: string) => fake.routes().filter((route) => route === `POST ${path}`);

describe('the Generate entry', () => {
  it('accepts one press of two 500 ms apart, none while the node waits, and the next after 800 ms', async () => {
    const gate = createGenerationGate();
    const submit = vi.fn(async () => undefined);
    const busy: boolean[] = [];
    expect(await gate.run(false, (value) => busy.push(value), submit)).toBe(true);
    clock.advance(500);
    expect(await gate.run(false, () => undefined, submit)).toBe(false);
    clock.advance(400);
    expect(await gate.run(true, () => undefined, submit)).toBe(false);
    expect(await gate.run(false, () => undefined, submit)).toBe(true);
    expect(submit).toHaveBeenCalledTimes(2);
    expect(busy).toEqual([true, false]);
  });

  it('ignores a press while its own submit still runs', async () => {
    const gate = createGenerationGate();
    let finish = () => undefined as void;
    const first = gate.run(
      false,
      () => undefined,
      () => new Promise<void>((resolve) => (finish = resolve)),
    );
    clock.advance(900);
    expect(
      await gate.run(
        false,
        () => undefined,
        async () => undefined,
      ),
    ).toBe(false);
    finish();
    expect(await first).toBe(true);
  });
});

describe('an image submit', () => {
  it.each([
    {
      name: 'nothing to send',
      nodes: [imageNode()],
      error: SUBMIT_TEXTS.imageNothingToSend,
    },
    {
      name: 'a connected picture and no prompt',
      nodes: [imageNode(), pictureSource],
      error: SUBMIT_TEXTS.imageNoFinalText,
    },
  ])('fails with its text for $name and sends nothing', async ({ nodes, error }) => {
    const harness = graphHarness(nodes, nodes.length > 1 ? [edge('source', 'target')] : []);
    await run(harness);
    expect(harness.node()).toMatchObject({ generationStatus: 'failed', generationError: error });
    expect(harness.node().mediaTask).toBeUndefined();
    expect(fake.routes().filter((route) => route.startsWith('POST'))).toEqual([]);
  });

  it('sends a prompt with a connected picture as an edit once the save of its task settled, even a failed one', async () => {
    const order: string[] = [];
    const harness = graphHarness([imageNode({ promptText: '换成夜景' }), pictureSource], [edge('source', 'target')]);
    harness.env.saveNow.mockImplementation(async () => {
      order.push(`save ${harness.node().mediaTask?.phase}`);
      await sleep(300);
      order.push('saved');
      return false;
    });
    fake.on('POST /api/ai/images/edits', (request) => {
      order.push('edit');
      return json(200, {
        model: 'gpt-image-2',
        data: [{ url: PNG }],
        zelkBilling: { requestId: 'bill-1', pointsConsumed: 6, pointsBalance: 994 },
        header: request.headers.get('x-zelk-request-id'),
      });
    });
    await run(harness);
    const task = harness.node().mediaTask!;
    expect(order).toEqual(['save pending', 'saved', 'edit']);
    const sent = fake.requests.find((request) => request.url.endsWith('/api/ai/images/edits'))!;
    expect(sent.headers.get('x-zelk-request-id')).toBe(task.operationId);
    expect(harness.node()).toMatchObject({
      generationStatus: 'success',
      content: PNG,
      generationRequestId: task.operationId,
    });
    expect(task).toMatchObject({ phase: 'success', resultUrl: PNG });
  });

  it('announces the estimate once when the answer carries no points, and marks the task', async () => {
    const harness = graphHarness([imageNode({ promptText: '一只猫' })]);
    fake.on('POST /api/ai/images/generations', () => json(200, { data: [{ url: PNG }] }));
    await run(harness);
    const estimate = harness.node().generationEstimatedPoints!;
    expect(estimate).toBeGreaterThan(0);
    expect(harness.env.sinks.announce).toHaveBeenCalledTimes(1);
    expect(harness.env.sinks.announce).toHaveBeenCalledWith(expect.objectContaining({ points: estimate }));
    expect(harness.node()).toMatchObject({ generationActualPoints: estimate, mediaTask: { billingReported: true } });
  });

  it('names two returned pictures " 1" and " 2" and says how many came back', async () => {
    const harness = graphHarness([imageNode({ promptText: '一只猫' })]);
    fake.on('POST /api/ai/images/generations', () =>
      json(200, { data: [{ url: PNG }, { url: PNG_2 }], zelkBilling: { pointsConsumed: 8 } }),
    );
    await run(harness);
    const names = (spy: ReturnType<typeof vi.fn>, field: string) => spy.mock.calls.map(([entry]) => entry[field]);
    expect(names(harness.env.sinks.addHistory, 'nodeName')).toEqual(['海报 1', '海报 2']);
    expect(names(harness.env.sinks.addAsset, 'data')).toEqual([PNG, PNG_2]);
    expect(harness.env.sinks.toast).toHaveBeenCalledWith('模型请求生成 1 张，实际返回 2 张。');
    expect(harness.node()).toMatchObject({ content: PNG, generationCount: 2 });
  });

  it('keeps a job that still runs upstream as processing with its task', async () => {
    const harness = graphHarness([imageNode({ promptText: '一只猫' })]);
    fake.on('POST /api/ai/images/generations', () => json(200, { task_id: 'img-task-0001' }));
    await run(harness);
    expect(harness.node()).toMatchObject({
      generationStatus: 'processing',
      mediaTask: { phase: 'processing', taskId: 'img-task-0001' },
    });
    expect(harness.env.sinks.announce).not.toHaveBeenCalled();
  });

  it('writes and announces nothing when the project changed while the request ran', async () => {
    const harness = graphHarness([imageNode({ promptText: '一只猫' })]);
    fake.on('POST /api/ai/images/generations', () => {
      harness.project = 'p2';
      return json(200, { data: [{ url: PNG }], zelkBilling: { pointsConsumed: 6 } });
    });
    await run(harness);
    expect(harness.node()).toMatchObject({ generationStatus: 'pending', mediaTask: { phase: 'pending' } });
    expect(harness.env.sinks.announce).not.toHaveBeenCalled();
    expect(harness.env.sinks.addHistory).not.toHaveBeenCalled();
  });

  it('does nothing for a node whose task is still active', async () => {
    const harness = graphHarness([imageNode({ promptText: '一只猫' })]);
    fake.on('POST /api/ai/images/generations', () => json(200, { task_id: 'img-task-0001' }));
    await run(harness);
    await run(harness);
    expect(postsTo('/api/ai/images/generations')).toHaveLength(1);
  });
});

describe('a video submit', () => {
  const SUBMIT = '/api/ai/videos/generations';

  it('requests the model default ratio when the node has none', async () => {
    const harness = graphHarness([node('target', 'video', { generationModelId: 'seedance-2.0', promptText: '海浪' })]);
    fake.on(`POST ${SUBMIT}`, () => json(200, { task_id: 'vid-task-0001', video_url: 'https://cdn.test/v.mp4' }));
    await run(harness);
    const body = (await fake.requests.find((request) => request.url.endsWith(SUBMIT))!.json()) as Record<
      string,
      unknown
    >;
    expect(body.aspect_ratio).toBe(getVideoModelCapabilities('seedance-2.0').defaultRatio);
    expect(harness.node()).toMatchObject({ generationStatus: 'success', content: 'https://cdn.test/v.mp4' });
  });

  it('puts the previous content back when the submit fails', async () => {
    const harness = graphHarness([
      node('target', 'video', { generationModelId: 'seedance-2.0', promptText: '海浪', content: '' }),
    ]);
    const shown: string[] = [];
    harness.onChange = () => shown.push(harness.node().content ?? '');
    fake.on(`POST ${SUBMIT}`, () => json(400, { code: 'invalid_prompt', message: '提示词不合规' }));
    await run(harness);
    expect(shown.some((content) => content.startsWith('[generating'))).toBe(true);
    expect(harness.node()).toMatchObject({ content: '', generationStatus: 'failed', mediaTask: { phase: 'failed' } });
    expect(harness.node().generationError).toContain('提示词不合规');
  });
});

describe('a text submit', () => {
  it('sends the dated system message and the prompt, and writes the answer', async () => {
    const harness = graphHarness([node('target', 'text', { generationModelId: 'glm-5', promptText: '今天几号' })]);
    fake.on('POST /api/ai/chat/completions', () => json(200, { choices: [{ message: { content: '答案' } }] }));
    await run(harness);
    const body = (await fake.requests[0].json()) as { messages: Array<{ role: string; content: string }> };
    expect(body.messages[0]).toMatchObject({ role: 'system' });
    expect(body.messages[0].content).toMatch(/^当前日期是 .+。回答日期/);
    expect(body.messages.at(-1)).toEqual({ role: 'user', content: '今天几号' });
    expect(harness.node()).toMatchObject({ content: '答案', generationStatus: 'success' });
    expect(harness.node().mediaTask).toBeUndefined();
    expect(harness.env.sinks.announce).not.toHaveBeenCalled();
  });
});
