import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultModelCatalog, type ModelDefinition } from '../../ai/catalog';
import { createMediaTask, markMediaTaskSubmitted } from '../../ai/mediaTask';
import type { CanvasEdge, CanvasNode, NodePatch } from '../../canvas/model';
import { LanguageProvider } from '../../foundation/language';
import { TEST_IDS } from '../../foundation/testIds';
import { NodeCard } from '../NodeCard';
import type { NodeCardProps } from '../nodeCardProps';
import { cardProps } from '../testing/cardProps';
import { GenerateButton } from './GenerateButton';
import { catalogModel, edge, node, preferences } from '../testing/planFixtures';

// Routes and quotes stay offline: the controls show what the capability tables allow.
beforeEach(() =>
  vi.stubGlobal(
    'fetch',
    vi.fn(async () => Promise.reject(new TypeError('offline'))),
  ),
);
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  document.body.replaceChildren();
});

function applyPatch(target: CanvasNode, patch: NodePatch): CanvasNode {
  const next: Record<string, unknown> = { ...target };
  for (const [key, value] of Object.entries(patch)) {
    if (value === undefined) delete next[key];
    else next[key] = value;
  }
  return next as unknown as CanvasNode;
}

interface Setup {
  target: CanvasNode;
  sources?: CanvasNode[];
  models?: readonly ModelDefinition[];
  extra?: Partial<NodeCardProps>;
}

/** A selected card whose patches land in its node, as the workspace root does. */
function showBar({ target, sources = [], models = defaultModelCatalog, extra = {} }: Setup) {
  const onUpdateNode = vi.fn();
  const edges: CanvasEdge[] = sources.map((source) => edge(source.id, target.id));
  const visible = preferences({
    llm: models.filter((m) => m.category === 'llm').map((m) => m.id),
    image: models.filter((m) => m.category === 'image').map((m) => m.id),
    video: models.filter((m) => m.category === 'video').map((m) => m.id),
    music: models.filter((m) => m.category === 'music').map((m) => m.id),
  });
  function Harness() {
    const [nodes, setNodes] = useState<CanvasNode[]>([target, ...sources]);
    return (
      <NodeCard
        {...cardProps(nodes[0], {
          isSelected: true,
          selectedCount: 1,
          allNodes: nodes,
          edges,
          models,
          projectModelPreferences: visible,
          onUpdateNode: (id, patch) => {
            onUpdateNode(id, patch);
            setNodes((list) => list.map((entry) => (entry.id === id ? applyPatch(entry, patch) : entry)));
          },
          ...extra,
        })}
      />
    );
  }
  render(
    <LanguageProvider>
      <Harness />
    </LanguageProvider>,
  );
  fireEvent.click(screen.getByTestId(TEST_IDS.canvasNode));
  return { onUpdateNode, lastPatch: () => onUpdateNode.mock.calls.at(-1)?.[1] as NodePatch };
}

const press = (element: Element) => {
  fireEvent.mouseDown(element);
  fireEvent.click(element);
};
const pickModel = (id: string) => {
  press(screen.getByTestId('canvas-node-model-button'));
  press(
    within(screen.getByTestId('canvas-node-model-dropdown')).getByRole('option', {
      name: (_, el) => el.getAttribute('data-model-id') === id,
    }),
  );
};
const openVideoSettings = () => press(screen.getByTestId('canvas-video-settings-control'));

describe('the settings row', () => {
  it.each([
    [
      'image: request id, defaults and the box ratio',
      node('n', 'image', { generationModelId: 'gpt-image-2', resolution: '4K', imageQuality: 'high' }),
      'nano-banana',
      { generationModelId: 'gemini-2.5-flash-image', resolution: '1K', aspectRatio: '16:9', imageQuality: undefined },
    ],
    [
      'video: the model defaults, audio no longer explicit',
      node('n', 'video', {
        generationModelId: 'hailuo-h3',
        aspectRatio: '1:1',
        videoDuration: 30,
        videoResolution: '2K',
        videoGenerateAudio: false,
        videoGenerateAudioExplicit: true,
        videoModerationStrategy: 'skip',
      }),
      'seedance-2.0',
      {
        generationModelId: 'seedance-2.0',
        aspectRatio: '16:9',
        videoDuration: 5,
        videoResolution: '720P',
        videoGenerateAudio: true,
        videoGenerateAudioExplicit: false,
        videoModerationStrategy: 'default',
      },
    ],
    [
      'text: the model only',
      node('n', 'text', { generationModelId: 'glm-5' }),
      'kimi-k3',
      { generationModelId: 'kimi-k3' },
    ],
  ])('%s', (_name, target, pick, patch) => {
    const { lastPatch } = showBar({ target });
    pickModel(pick);
    expect(lastPatch()).toEqual(patch);
    expect(screen.queryByTestId('canvas-node-model-dropdown')).toBeNull();
  });

  it('re-fits the duration when the resolution changes', () => {
    const veo = { ...catalogModel('seedance-2.0'), id: 'veo3.1-fast', modelId: undefined, name: 'Veo Fast' };
    const { lastPatch } = showBar({
      target: node('n', 'video', { generationModelId: 'veo3.1-fast', videoResolution: '720P', videoDuration: 4 }),
      models: [veo],
    });
    openVideoSettings();
    press(within(screen.getByTestId('video-resolution-options')).getByText('1080P'));
    expect(lastPatch()).toEqual({ videoResolution: '1080P', videoDuration: 8 });
    const durations = screen.getByTestId('video-duration-options');
    expect(
      within(durations)
        .getAllByRole('button')
        .map((button) => button.textContent),
    ).toEqual(['8s']);
    expect(within(durations).getByText('8s').getAttribute('data-duration-selected')).toBe('true');
  });

  it.each([
    ['seedance-2.0', true, true],
    ['hailuo-h3', false, false],
  ])('%s shows the resolution row: %s, the audio row: %s', (model, resolutionRow, audioRow) => {
    showBar({ target: node('n', 'video', { generationModelId: model }) });
    openVideoSettings();
    expect(screen.queryByTestId('video-resolution-options') !== null).toBe(resolutionRow);
    expect(screen.queryByTestId('video-audio-options') !== null).toBe(audioRow);
  });

  it('summarises the video settings in its label and title', () => {
    showBar({
      target: node('n', 'video', {
        generationModelId: 'seedance-2.0',
        videoGenerationMode: 'first-last-frame',
        aspectRatio: '9:16',
        videoResolution: '1080P',
        videoDuration: 8,
        videoGenerateAudio: true,
      }),
    });
    const control = screen.getByTestId('canvas-video-settings-control');
    expect(control.textContent).toBe('首尾帧 · 9:16 · 1080P · 8s · 音频');
    expect(control.getAttribute('title')).toBe('首尾帧 · 9:16 · 1080P · 8s · 音频');
    openVideoSettings();
    press(screen.getByTestId('video-mode-multi-reference'));
    expect(control.textContent).toBe('多参 · 9:16 · 1080P · 8s · 音频');
  });

  it('adds a typed style once, and a click on a chosen chip removes it', () => {
    const { onUpdateNode } = showBar({
      target: node('n', 'audio', { generationModelId: 'suno-5.5', audioStyle: '流行' }),
    });
    press(screen.getByTestId('canvas-audio-style-control'));
    const input = screen.getByPlaceholderText('自定义风格');
    for (let round = 0; round < 2; round++) {
      fireEvent.change(input, { target: { value: ' Lo-fi ' } });
      fireEvent.keyDown(input, { key: 'Enter' });
    }
    const styles = onUpdateNode.mock.calls.map(([, patch]) => patch.audioStyle).filter(Boolean);
    expect(styles).toEqual(['流行, Lo-fi']);
    expect((input as HTMLInputElement).value).toBe('');
    press(screen.getByRole('button', { name: '流行' }));
    expect(onUpdateNode.mock.calls.at(-1)?.[1]).toEqual({ audioStyle: 'Lo-fi' });
    expect(screen.getByTestId('canvas-audio-style-control').textContent).toBe('Lo-fi');
  });

  it('shows the first and last frame, swaps them, and asks for a missing one', () => {
    const pictures = ['a', 'b'].map((id) => node(id, 'image', { content: `https://x/${id}.png` }));
    const showToast = vi.fn();
    const { lastPatch } = showBar({
      target: node('n', 'video', { generationModelId: 'seedance-2.0', videoGenerationMode: 'first-last-frame' }),
      sources: pictures,
      extra: { showToast },
    });
    const slot = (id: string) => screen.getByTestId(id).getAttribute('data-reference-node-id');
    expect([slot(TEST_IDS.videoFirstFrameSlot), slot(TEST_IDS.videoLastFrameSlot)]).toEqual(['a', 'b']);
    press(screen.getByTestId(TEST_IDS.videoFrameSwap));
    expect(lastPatch()).toEqual({ videoFirstFrameNodeId: 'b', videoLastFrameNodeId: 'a' });
    expect([slot(TEST_IDS.videoFirstFrameSlot), slot(TEST_IDS.videoLastFrameSlot)]).toEqual(['b', 'a']);
    expect(screen.queryByTestId(TEST_IDS.canvasNodeAddReference)).toBeNull();
    cleanup();

    showBar({
      target: node('m', 'video', { generationModelId: 'seedance-2.0', videoGenerationMode: 'first-last-frame' }),
      sources: pictures.slice(0, 1),
      extra: { showToast },
    });
    press(screen.getByRole('button', { name: '添加尾帧图片' }));
    expect(showToast).toHaveBeenCalledWith('请先连接尾帧图片节点');
    expect((screen.getByTestId(TEST_IDS.videoFrameSwap) as HTMLButtonElement).disabled).toBe(true);
  });

  it('turns custom lyrics and instrumental music off for each other', () => {
    const { lastPatch } = showBar({
      target: node('n', 'audio', { generationModelId: 'suno-5.5', audioInstrumental: true }),
    });
    press(screen.getByTestId('canvas-audio-custom-mode'));
    expect(lastPatch()).toEqual({ audioCustomMode: true, audioInstrumental: false });
    press(screen.getByTestId('canvas-audio-instrumental-mode'));
    expect(lastPatch()).toEqual({ audioInstrumental: true, audioCustomMode: false });
  });

  it('stores a continue-at of 900 as 600 on a song extended from upstream', () => {
    const source = node('song', 'audio', { content: 'https://x/song.mp3' });
    const { lastPatch } = showBar({
      target: node('n', 'audio', {
        generationModelId: 'suno-5.5',
        audioSourceTaskId: 'task-1',
        audioTransformAction: 'extend',
      }),
      sources: [source],
    });
    expect(screen.getByTestId('canvas-audio-transform-model').getAttribute('title')).toBe('下游处理沿用 Suno 5.5');
    fireEvent.change(screen.getByLabelText('续写开始秒数'), { target: { value: '900' } });
    expect(lastPatch()).toEqual({ audioContinueAt: 600 });
  });

  it.each([
    ['idle', false, undefined, '生成', 'onGenerate'],
    ['processing', true, undefined, '生成任务已提交，处理中', undefined],
    ['attention', false, 'attention', '继续查询原任务', 'onContinueChecking'],
  ] as const)('the Generate button when %s', (state, busy, status, label, called) => {
    const handlers = { onGenerate: vi.fn(), onContinueChecking: vi.fn() };
    render(
      <LanguageProvider>
        <GenerateButton busy={busy} generationStatus={status} isLight {...handlers} />
      </LanguageProvider>,
    );
    const button = screen.getByTestId('canvas-node-generate') as HTMLButtonElement;
    expect(button.getAttribute('data-generation-state')).toBe(state);
    expect(button.getAttribute('aria-label')).toBe(label);
    expect(button.disabled).toBe(state === 'processing');
    // a press on it leaves the focus where the user types (a disabled one never takes it)
    expect(fireEvent.mouseDown(button)).toBe(state === 'processing');
    fireEvent.click(button);
    for (const [name, handler] of Object.entries(handlers))
      expect(handler).toHaveBeenCalledTimes(name === called ? 1 : 0);
  });

  it('shows a processing node as busy in the card', () => {
    // a running task keeps the state: without one the card settles the node as idle
    const mediaTask = markMediaTaskSubmitted(createMediaTask('image', 'gpt-image-2'), 'img-task-0001');
    showBar({ target: node('n', 'image', { generationStatus: 'processing', mediaTask }) });
    expect(screen.getByTestId('canvas-node-generate').getAttribute('data-generation-state')).toBe('processing');
  });
});
