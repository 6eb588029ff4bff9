import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createManualClock, setClock } from '../../foundation/clock';
import { useLibraryPointerDrag, type LibraryPointerDragOptions } from './useLibraryPointerDrag';

// the stage covers client x 0..800; the library popup sits over x 600..800
const POPUP_LEFT = 600;
const popup = document.createElement('div');
const elsewhere = document.createElement('div');

const asset = { id: 'asset-1', type: 'image' as const, data: 'assets/images/a.png', name: 'cat' };

function setUp() {
  const options: LibraryPointerDragOptions = {
    resolveCanvasPoint: (x) => ({ isInsideCanvas: x >= 0 && x <= 800 }),
    isOverBlockedSurface: (element) => element === popup,
    onDropPayload: vi.fn(),
    onDropOutside: vi.fn(),
    onSelectAsset: vi.fn(),
  };
  const hook = renderHook(() => useLibraryPointerDrag(options));
  const press = (x: number, y: number, target: Element = elsewhere) => {
    const event = {
      button: 0,
      clientX: x,
      clientY: y,
      target,
      currentTarget: elsewhere,
      preventDefault: vi.fn(),
      stopPropagation: vi.fn(),
    };
    act(() => hook.result.current.startPointerDrag(asset, event));
    return event;
  };
  const pointer = (type: string, x: number, y: number) =>
    act(() => void window.dispatchEvent(new MouseEvent(type, { clientX: x, clientY: y })));
  return {
    options,
    hook,
    press,
    move: (x: number, y: number) => pointer('pointermove', x, y),
    release: (x: number, y: number) => pointer('pointerup', x, y),
  };
}

let clock: ReturnType<typeof createManualClock>;
beforeEach(() => {
  clock = createManualClock(5_000);
  setClock(clock);
  document.elementFromPoint = (x: number) => (x >= POPUP_LEFT && x <= 800 ? popup : elsewhere);
});
afterEach(() => setClock(null));

const payloadOf = (text: string) => JSON.parse(text) as Record<string, unknown>;

describe('useLibraryPointerDrag', () => {
  it('a press moved 5 px selects the asset and drops nothing', () => {
    const { options, hook, press, move, release } = setUp();
    press(100, 100);
    move(103, 104);
    expect(hook.result.current.draggingAssetId).toBeNull();
    release(103, 104);
    expect(options.onSelectAsset).toHaveBeenCalledWith('asset-1');
    expect(options.onDropPayload).not.toHaveBeenCalled();
    expect(options.onDropOutside).not.toHaveBeenCalled();
  });

  it('drags from 6 px on: the payload is published, the preview follows, the body grabs', () => {
    const { hook, press, move } = setUp();
    press(100, 100);
    move(106, 100);
    const drag = hook.result.current;
    expect(drag.draggingAssetId).toBe('asset-1');
    expect(payloadOf(drag.draggingPayloadRef.current!)).toEqual({
      type: 'image',
      content: 'assets/images/a.png',
      nodeName: 'cat',
      assetId: 'asset-1',
    });
    expect(drag.dragPreview).toEqual({ assetId: 'asset-1', type: 'image', name: 'cat', x: 106, y: 100 });
    expect(document.body.style.cursor).toBe('grabbing');
    act(() => drag.cleanupPointerDrag());
    expect(document.body.style.cursor).toBe('');
    expect(hook.result.current.draggingPayloadRef.current).toBeNull();
  });

  it.each([
    ['inside the stage: the release point', [[200, 200]], [300, 250], [300, 250]],
    [
      'outside the window: the last point seen in the stage',
      [
        [200, 200],
        [400, 150],
      ],
      [-40, 150],
      [400, 150],
    ],
    [
      'outside after the popup: the last point outside the popup',
      [
        [200, 200],
        [700, 150],
      ],
      [900, 150],
      [200, 200],
    ],
    ['over the popup inside the stage: the last point outside it', [[200, 200]], [700, 150], [200, 200]],
  ])('releasing %s', (_name, moves, [x, y], [dropX, dropY]) => {
    const { options, hook, press, move, release } = setUp();
    press(100, 100);
    for (const [mx, my] of moves) move(mx, my);
    release(x, y);
    expect(options.onDropPayload).toHaveBeenCalledWith(expect.any(String), dropX, dropY);
    expect(options.onDropOutside).not.toHaveBeenCalled();
    expect(hook.result.current.draggingAssetId).toBeNull();
  });

  it('released outside without any point in the stage: the failure and nothing else', () => {
    const { options, press, move, release } = setUp();
    press(700, 100);
    move(720, 100);
    release(950, 100);
    expect(options.onDropOutside).toHaveBeenCalledTimes(1);
    expect(options.onDropPayload).not.toHaveBeenCalled();
  });

  it('ignores a backdrop click during a drag and 220 ms after the drop', () => {
    const { hook, press, move, release } = setUp();
    expect(hook.result.current.shouldIgnoreFloatingPopupOverlayClick()).toBe(false);
    press(100, 100);
    move(200, 200);
    expect(hook.result.current.shouldIgnoreFloatingPopupOverlayClick()).toBe(true);
    release(200, 200);
    clock.advance(219);
    expect(hook.result.current.shouldIgnoreFloatingPopupOverlayClick()).toBe(true);
    clock.advance(1);
    expect(hook.result.current.shouldIgnoreFloatingPopupOverlayClick()).toBe(false);
  });

  it('a press on a button of the card or with another button starts nothing', () => {
    const { options, hook } = setUp();
    const button = document.createElement('button');
    const card = document.createElement('div');
    card.append(button);
    const press = { clientX: 0, clientY: 0, preventDefault: vi.fn(), stopPropagation: vi.fn() };
    act(() =>
      hook.result.current.startPointerDrag(asset, { ...press, button: 0, target: button, currentTarget: card }),
    );
    act(() => hook.result.current.startPointerDrag(asset, { ...press, button: 2, target: card, currentTarget: card }));
    expect(options.onSelectAsset).not.toHaveBeenCalled();
    expect(press.preventDefault).not.toHaveBeenCalled();
  });

  it('unmounting mid-drag removes the listeners and restores the body', () => {
    const { options, hook, press, move } = setUp();
    press(100, 100);
    move(200, 200);
    hook.unmount();
    expect(document.body.style.userSelect).toBe('');
    act(() => void window.dispatchEvent(new MouseEvent('pointerup', { clientX: 200, clientY: 200 })));
    expect(options.onDropPayload).not.toHaveBeenCalled();
  });
});
