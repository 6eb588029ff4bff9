import { act, cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CanvasNode, PromptSegment } from '../canvas/model';
import { promptFieldsPatch } from '../node-card/promptSegments';
import { MediaWorkbenchView, type MediaWorkbenchViewProps } from './MediaWorkbench';
import { useMediaWorkbench, type MediaWorkbenchOptions } from './useMediaWorkbench';
import { MULTI_ANGLE_INSTRUCTION, WORKBENCH_TEXTS } from './workbenchRules';

// jsdom draws nothing: the composite and the raster step are stand-ins, the workbench's rules are real
const raster = vi.hoisted(() => ({ transform: vi.fn() }));
const canvas = vi.hoisted(() => ({ compose: vi.fn(), frame: vi.fn() }));
vi.mock('./raster', async (original) => ({
  ...(await original<typeof import('./raster')>()),
  transformImageRaster: raster.transform,
}));
vi.mock('./workbenchCanvas', () => ({ composeWorkbenchCanvas: canvas.compose, drawStillFrame: canvas.frame }));
vi.mock('./mediaLayers', async (original) => ({
  ...(await original<typeof import('./mediaLayers')>()),
  renderLayerPicture: vi.fn(async () => 'data:image/png;base64,LAYER'),
}));

// a 1:1 crop of the picture
const composite = { toDataURL: () => 'data:image/png;base64,AAAA', width: 600, height: 600 };
const encoded = { blob: new Blob(['png'], { type: 'image/png' }), width: 300, height: 400, mimeType: 'image/png' };

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((done) => (resolve = done));
  return { promise, resolve };
}

const imageNode: CanvasNode = { id: 'n1', type: 'image', x: 0, y: 0, content: 'assets/images/a.png', name: '猫' };
let projectId: string;

function options(overrides: Partial<MediaWorkbenchOptions> = {}): MediaWorkbenchOptions {
  return {
    node: imageNode,
    type: 'image',
    displayAddress: 'asset://localhost/a.png',
    segments: [],
    getCurrentProjectId: () => projectId,
    onUpdateNode: vi.fn(),
    showToast: vi.fn(),
    onDownloadNode: vi.fn(),
    onCommitImageComposite: vi.fn(async () => true),
    onCreateDerivedImage: vi.fn(async () => true),
    onCreateStillFrame: vi.fn(async () => true),
    onCreateVideoClip: vi.fn(async () => true),
    requestGeneration: vi.fn(async () => undefined),
    ...overrides,
  };
}

function openWorkbench(overrides: Partial<MediaWorkbenchOptions> = {}, mode: 'image' | 'video' = 'image') {
  const given = options(overrides);
  const hook = renderHook((props: MediaWorkbenchOptions) => useMediaWorkbench(props), { initialProps: given });
  act(() => hook.result.current.open(mode));
  return { ...hook, given };
}

beforeEach(() => {
  projectId = 'p1';
  document.body.style.overflow = '';
  canvas.compose.mockResolvedValue(composite);
  raster.transform.mockResolvedValue(encoded);
});
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe('image operations', () => {
  it('runs one operation at a time: a second press while busy does nothing', async () => {
    const answer = deferred<boolean>();
    const onCommitImageComposite = vi.fn(() => answer.promise);
    const { result } = openWorkbench({ onCommitImageComposite });
    let first!: Promise<void>;
    act(() => void (first = result.current.applyImageTransform('rotate-right')));
    expect(result.current.busyKey).toBe('rotate-right');
    expect(result.current.flipPreview).toBeNull();
    await act(async () => {
      await result.current.applyImageTransform('rotate-right');
      await result.current.applyImageTransform('flip-horizontal');
      await result.current.saveWorkbenchAsNewNode();
    });
    await act(async () => {
      answer.resolve(true);
      await first;
    });
    expect(raster.transform).toHaveBeenCalledTimes(1);
    expect(raster.transform).toHaveBeenCalledWith(composite, { type: 'rotate', degrees: 90 });
    expect(onCommitImageComposite).toHaveBeenCalledWith('n1', encoded);
    expect(result.current.busyKey).toBeNull();
  });

  it.each([
    ['a refused picture', { onCommitImageComposite: vi.fn(async () => false) }, WORKBENCH_TEXTS.transformRefused],
    ['no commit callback', { onCommitImageComposite: undefined }, WORKBENCH_TEXTS.commitUnsupported],
  ])('%s shows its message and leaves the crop tool and the view as they were', async (_name, overrides, text) => {
    const { result, given } = openWorkbench(overrides);
    act(() => {
      result.current.toggleCrop();
      result.current.setView({ zoom: 2, pan: { x: 5, y: 5 } });
    });
    await act(() => result.current.applyImageTransform('crop'));
    expect(given.showToast).toHaveBeenCalledWith(text);
    expect(result.current.cropOn).toBe(true);
    expect(result.current.view.zoom).toBe(2);
    expect(result.current.busyKey).toBeNull();
  });

  it('crops with the chosen preset and returns to the fitted view', async () => {
    const { result, given } = openWorkbench();
    act(() => result.current.setNaturalSize({ width: 300, height: 400 }));
    act(() => result.current.toggleCrop());
    act(() => result.current.chooseCropPreset('16:9'));
    act(() => result.current.setView({ zoom: 3, pan: { x: 10, y: 0 } }));
    await act(() => result.current.applyImageTransform('crop'));
    const [, operation] = raster.transform.mock.calls[0];
    expect(operation.type).toBe('crop');
    expect(operation.rect.height * 400).toBeCloseTo(168.75);
    expect(given.onCommitImageComposite).toHaveBeenCalled();
    expect(result.current.cropOn).toBe(false);
    expect(result.current.view).toEqual({ zoom: 1, pan: { x: 0, y: 0 } });
  });

  it.each([
    ['the project changed', () => void (projectId = 'p2')],
    ['the card went away', (unmount: () => void) => unmount()],
  ])('drops a transform whose %s while it ran', async (_name, interrupt) => {
    const picture = deferred<typeof composite>();
    canvas.compose.mockReturnValueOnce(picture.promise);
    const { result, given, unmount } = openWorkbench();
    let running!: Promise<void>;
    act(() => void (running = result.current.applyImageTransform('flip-vertical')));
    interrupt(unmount);
    picture.resolve(composite);
    await act(() => running);
    expect(given.onCommitImageComposite).not.toHaveBeenCalled();
    expect(given.showToast).not.toHaveBeenCalled();
    expect(given.showToast).not.toHaveBeenCalled();
  });

  it.each([
    ['made', true, WORKBENCH_TEXTS.saveDone],
    ['refused', false, WORKBENCH_TEXTS.saveRefused],
  ])('saves the composite as a new node (%s)', async (_name, made, text) => {
    const { result, given } = openWorkbench({ onCreateDerivedImage: vi.fn(async () => made) });
    await act(() => result.current.saveWorkbenchAsNewNode());
    expect(given.onCreateDerivedImage).toHaveBeenCalledWith('n1', {
      content: 'data:image/png;base64,AAAA',
      name: '猫 编辑结果',
      promptText: '',
      width: 600,
      height: 600,
    });
    expect(given.showToast).toHaveBeenCalledWith(text);
  });

  it('says so when the base does not load', async () => {
    canvas.compose.mockRejectedValueOnce(new Error(WORKBENCH_TEXTS.composeUnreadable));
    const { result, given } = openWorkbench();
    await act(() => result.current.applyImageTransform('rotate-left'));
    expect(given.showToast).toHaveBeenCalledWith(WORKBENCH_TEXTS.composeUnreadable);
  });
});

describe('prompt appends', () => {
  it('adds the multi-angle line once, after the chips and text, as the three prompt fields', () => {
    const segments: PromptSegment[] = [
      { type: 'reference', nodeId: 'up' },
      { type: 'text', text: '换成夜景' },
    ];
    const onUpdateNode = vi.fn();
    const { result, rerender, given } = openWorkbench({ segments, onUpdateNode });
    act(() => result.current.appendMultiAngleInstruction());
    const expected = [...segments, { type: 'text', text: `\n${MULTI_ANGLE_INSTRUCTION}` }] as PromptSegment[];
    expect(onUpdateNode).toHaveBeenCalledWith('n1', promptFieldsPatch(expected));
    expect(onUpdateNode.mock.calls[0][1].promptText).toBe(`换成夜景\n${MULTI_ANGLE_INSTRUCTION}`);
    expect(result.current.editorOpen).toBe(true);
    rerender({ ...given, segments: onUpdateNode.mock.calls[0][1].promptSegments });
    act(() => result.current.appendMultiAngleInstruction());
    expect(onUpdateNode).toHaveBeenCalledTimes(1);
    expect(given.showToast).toHaveBeenLastCalledWith(WORKBENCH_TEXTS.multiAngleAdded);
  });

  it('adds a note to an empty prompt alone', () => {
    const { result, given } = openWorkbench();
    act(() => result.current.appendNoteToPrompt('保留背景'));
    expect(given.onUpdateNode).toHaveBeenCalledWith('n1', promptFieldsPatch([{ type: 'text', text: '保留背景' }]));
    expect(given.showToast).toHaveBeenCalledWith(WORKBENCH_TEXTS.noteAdded);
  });
});

describe('video tools', () => {
  const videoNode: CanvasNode = { ...imageNode, type: 'video', content: 'assets/videos/v.mp4' };
  const video = () => ({ currentTime: 1.5 }) as HTMLVideoElement;

  it('adds one marker for two frames at one time, and prefixes a failure', async () => {
    canvas.frame.mockResolvedValue({ dataUrl: 'data:image/png;base64,AA', width: 4, height: 2 });
    const { result, given } = openWorkbench({ node: videoNode, type: 'video' }, 'video');
    const element = video();
    await act(() => result.current.captureStillFrame(1.5, element));
    element.currentTime = 1.53;
    await act(() => result.current.captureStillFrame(1.53, element));
    expect(given.onCreateStillFrame).toHaveBeenCalledTimes(2);
    expect(result.current.stillFrameMarkers).toEqual([1.5]);

    canvas.frame.mockRejectedValueOnce(new Error(WORKBENCH_TEXTS.frameNotReady));
    await expect(result.current.captureStillFrame(0, element)).rejects.toThrow(
      `${WORKBENCH_TEXTS.framePrefix}：${WORKBENCH_TEXTS.frameNotReady}`,
    );
    const refusing = openWorkbench({ node: videoNode, type: 'video', onCreateStillFrame: async () => false }, 'video');
    await expect(refusing.result.current.captureStillFrame(0, element)).rejects.toThrow(
      `${WORKBENCH_TEXTS.framePrefix}：${WORKBENCH_TEXTS.frameRefused}`,
    );
  });

  it('neither makes nor previews a 0.05 s clip; a full one closes the workbench', async () => {
    const play = vi.fn(async () => undefined);
    const { result, given } = openWorkbench({ node: videoNode, type: 'video' }, 'video');
    result.current.videoRef.current = { currentTime: 0, play } as unknown as HTMLVideoElement;
    act(() => result.current.onVideoDuration(4));
    act(() => result.current.toggleClipTool());
    expect(result.current.clip).toMatchObject({ on: true, start: 0, end: 4 });
    act(() => result.current.setClipRange(1, 1.05));
    act(() => result.current.previewClip());
    await act(() => result.current.createVideoClipFromTrim());
    expect(play).not.toHaveBeenCalled();
    expect(given.onCreateVideoClip).not.toHaveBeenCalled();

    act(() => result.current.resetClip());
    await act(() => result.current.createVideoClipFromTrim());
    expect(given.onCreateVideoClip).toHaveBeenCalledWith('n1', { startSeconds: 0, endSeconds: 4 });
    expect(result.current.isOpen).toBe(false);
    expect(result.current.clip.on).toBe(false);
  });
});

describe('the workbench on screen', () => {
  function Harness(props: {
    given: MediaWorkbenchOptions;
    view?: Partial<MediaWorkbenchViewProps>;
    mode?: 'image' | 'video';
  }) {
    const workbench = useMediaWorkbench(props.given);
    return (
      <>
        <button type="button" onClick={() => workbench.open(props.mode ?? 'image')}>
          open
        </button>
        {workbench.isOpen && (
          <MediaWorkbenchView
            workbench={workbench}
            node={props.given.node}
            displayAddress="asset://localhost/a.png"
            canCaptureFrames
            formatLabel="PNG"
            sizeLabel="1 KB"
            noteText=""
            promptEditor={<div contentEditable suppressContentEditableWarning />}
            modelName={undefined}
            models={[]}
            onPickModel={() => undefined}
            settingChips={['1:1']}
            generating={false}
            {...props.view}
          />
        )}
      </>
    );
  }

  it('draws pen strokes over the picture; Ctrl+Z and Ctrl+Y undo and redo them', () => {
    render(<Harness given={options()} />);
    fireEvent.click(screen.getByText('open'));
    const picture = screen.getByTestId('media-workbench-image');
    Object.defineProperties(picture, { naturalWidth: { value: 400 }, naturalHeight: { value: 300 } });
    fireEvent.load(picture);
    fireEvent.click(screen.getByText('画笔', { selector: 'button' }));
    const surface = screen.getByTestId('media-workbench-draw-surface');
    for (const y of [40, 80]) {
      fireEvent.pointerDown(surface, { button: 0, buttons: 1, pointerId: 1, clientX: 20, clientY: y });
      fireEvent.pointerMove(surface, { buttons: 1, pointerId: 1, clientX: 120, clientY: y });
      fireEvent.pointerUp(surface, { pointerId: 1, clientX: 120, clientY: y });
    }
    const paths = () => surface.querySelectorAll('svg path').length;
    expect(paths()).toBe(2);
    const root = document.querySelector<HTMLElement>('[data-media-workbench-root="true"]')!;
    fireEvent.keyDown(root, { key: 'z', ctrlKey: true });
    expect(paths()).toBe(1);
    fireEvent.keyDown(root, { key: 'y', ctrlKey: true });
    expect(paths()).toBe(2);
    expect(surface.querySelector('svg path')!.getAttribute('d')).toMatch(/^M 20 40 L 120 40$/);
  });

  it('draws on a video: the tools and layers show, the base tile is a video, a stroke is stored as a layer', async () => {
    const videoNode: CanvasNode = { ...imageNode, type: 'video', content: 'assets/videos/v.mp4' };
    const given = options({ node: videoNode, type: 'video' });
    render(<Harness given={given} mode="video" />);
    fireEvent.click(screen.getByText('open'));
    const video = screen.getByTestId('media-workbench-video').querySelector('video')!;
    Object.defineProperties(video, { videoWidth: { value: 640 }, videoHeight: { value: 360 } });
    fireEvent.loadedMetadata(video);

    const base = screen.getByTitle('原始素材');
    expect(base.querySelector('img')).toBeNull();
    expect(base.querySelector('svg')).not.toBeNull();
    fireEvent.click(screen.getByText('画笔', { selector: 'button' }));
    const surface = screen.getByTestId('media-workbench-draw-surface');
    expect(surface.parentElement).toBe(video.parentElement);
    fireEvent.pointerDown(surface, { button: 0, buttons: 1, pointerId: 1, clientX: 20, clientY: 40 });
    fireEvent.pointerMove(surface, { buttons: 1, pointerId: 1, clientX: 120, clientY: 40 });
    fireEvent.pointerUp(surface, { pointerId: 1, clientX: 120, clientY: 40 });
    await act(async () => fireEvent.click(screen.getByText('保存当前图层', { selector: 'button' })));

    // the layer stays on the video: a video's picture cannot be replaced by the composite
    expect(given.onCommitImageComposite).not.toHaveBeenCalled();
    expect(given.showToast).not.toHaveBeenCalled();
    const patch = vi.mocked(given.onUpdateNode).mock.calls.at(-1)![1];
    expect(patch.doodleLayers).toEqual([
      expect.objectContaining({
        dataUrl: 'data:image/png;base64,LAYER',
        visible: true,
        strokes: [expect.objectContaining({ kind: 'freehand', points: expect.arrayContaining([{ x: 20, y: 40 }]) })],
      }),
    ]);
  });

  it('keeps Delete and Ctrl+Z away from the canvas, except while typing', () => {
    const canvasKeys = vi.fn();
    window.addEventListener('keydown', canvasKeys);
    try {
      render(<Harness given={options()} />);
      fireEvent.click(screen.getByText('open'));
      const root = document.querySelector<HTMLElement>('[data-media-workbench-root="true"]')!;
      expect(document.activeElement).toBe(root);
      for (const key of ['Delete', 'Backspace']) expect(fireEvent.keyDown(root, { key })).toBe(false);
      expect(fireEvent.keyDown(root, { key: 'z', ctrlKey: true })).toBe(false);
      expect(canvasKeys).not.toHaveBeenCalled();
      fireEvent.click(screen.getByText('展开提示词气泡'));
      const typing = screen.getByTestId('media-workbench-prompt-input').firstElementChild as HTMLElement;
      expect(fireEvent.keyDown(typing, { key: 'Backspace' })).toBe(true);
    } finally {
      window.removeEventListener('keydown', canvasKeys);
    }
  });

  it('stops the body scrolling while open and labels the image tools', async () => {
    render(<Harness given={options()} />);
    fireEvent.click(screen.getByText('open'));
    expect(document.body.style.overflow).toBe('hidden');
    for (const label of [
      '简介',
      '裁切',
      '保存为新节点',
      '多角度',
      '左转',
      '右转',
      '水平镜像',
      '垂直镜像',
      '下载',
      '适应画面',
    ]) {
      expect(screen.getByText(label, { selector: 'button' })).toBeTruthy();
    }
    expect(screen.getByTestId('media-workbench-generate').textContent).toBe('编辑');
    expect(screen.getByTestId('media-workbench-model-button').textContent).toBe('选择模型');
    await act(async () => fireEvent.click(screen.getByText('关闭', { selector: 'button' })));
    expect(document.querySelector('[data-media-workbench-root]')).toBeNull();
    expect(document.body.style.overflow).toBe('');
  });
});
