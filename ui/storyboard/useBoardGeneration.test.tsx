import { act, renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { ImageGenerationResult } from '../ai/readers/results';
import { GENERATION_MESSAGES, type GenerationServices } from './boardGeneration';
import { createStoryboardBoard, normalizeStoryboardDocument } from './storyboardDocument';
import { useBoardGeneration, type BoardGenerationDeps } from './useBoardGeneration';
import { openStoryState } from './useStoryPanel';
import type { StoryboardBoard } from '../canvas/records/storyboard';

vi.mock('../foundation/runtimeLog', () => ({ logWarn: vi.fn() }));
const { logWarn } = await import('../foundation/runtimeLog');

function setup() {
  const boards = { current: [1, 2].map((n) => createStoryboardBoard({ w: 64, h: 36 }, `画板 ${n}`, 'd', () => '')) };
  const active = { current: boards.current[0].id };
  let answer!: (result: ImageGenerationResult) => void;
  const services: GenerationServices = {
    resolveModelConnection: () => ({
      apiBase: '',
      apiKey: '',
      usesCustomRelay: false,
      relayProtocol: 'openai-v1',
      requestModelId: 'm',
    }),
    generateImages: vi.fn(() => new Promise<ImageGenerationResult>((resolve) => (answer = resolve))),
    recoverImageRequest: vi.fn(),
    resumeRelayImageTask: vi.fn(),
    createOperationId: () => 'zelk-media-1',
  };
  const showToast = vi.fn();
  const deps: BoardGenerationDeps = {
    services,
    models: [],
    size: { w: 64, h: 36 },
    boardsRef: boards,
    activeIdRef: active,
    storyRef: { current: openStoryState(normalizeStoryboardDocument(undefined, '', () => '')) },
    referencesRef: { current: { layers: [], promptReferenceIds: [] } },
    placeOnBoards: (update) => {
      const next = update(boards.current);
      if (next) boards.current = next;
      return next !== null;
    },
    showToast,
  };
  const hook = renderHook(() => useBoardGeneration(deps));
  const done = (url: string) => answer({ urls: [url], requestedModel: 'm', executionMode: 'sync' });
  return { boards, active, hook, done, showToast, services };
}

const slot0 = (board: StoryboardBoard) => board.imageSlots[0].dataUrl;

describe('generating from the editor', () => {
  it('lands on the board that was active at the start, once at a time', async () => {
    const { boards, active, hook, done, showToast, services } = setup();
    let pending!: Promise<void>;
    act(() => {
      pending = hook.result.current.generate();
    });
    expect(hook.result.current.status).toBe('pending');
    await act(() => hook.result.current.generate());
    expect(services.generateImages).toHaveBeenCalledTimes(1);
    active.current = boards.current[1].id;
    await act(async () => {
      done('https://cloud/a.png');
      await pending;
    });
    expect(boards.current.map(slot0)).toEqual(['https://cloud/a.png', undefined]);
    expect(showToast).toHaveBeenCalledWith(GENERATION_MESSAGES.placed);
    expect(hook.result.current.status).toBe('idle');
  });

  it('drops a picture whose board was deleted, or whose editor closed, naming its address', async () => {
    const deleted = setup();
    let pending!: Promise<void>;
    act(() => {
      pending = deleted.hook.result.current.generate();
    });
    deleted.boards.current = deleted.boards.current.slice(1);
    await act(async () => {
      deleted.done('https://cloud/gone.png');
      await pending;
    });
    expect(deleted.showToast).toHaveBeenCalledWith(GENERATION_MESSAGES.boardGone);
    expect(logWarn).toHaveBeenCalledWith(
      expect.anything(),
      GENERATION_MESSAGES.logDropped,
      expect.objectContaining({ url: 'https://cloud/gone.png' }),
    );

    const closed = setup();
    act(() => {
      pending = closed.hook.result.current.generate();
    });
    closed.hook.unmount();
    closed.done('https://cloud/late.png');
    await pending;
    expect(closed.boards.current.map(slot0)).toEqual([undefined, undefined]);
    expect(closed.showToast).not.toHaveBeenCalled();
    expect(logWarn).toHaveBeenCalledWith(
      expect.anything(),
      GENERATION_MESSAGES.logDropped,
      expect.objectContaining({ url: 'https://cloud/late.png' }),
    );
  });
});
