import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DROPDOWN_ATTRIBUTE, useEditorDropdowns } from './useEditorDropdowns';

const SIZE = { width: 200, height: 300, alignment: 'left' } as const;

function anchorAt(top: number): HTMLElement & { moveTo(top: number): void } {
  const element = document.createElement('button');
  document.body.append(element);
  let current = top;
  element.getBoundingClientRect = () => ({ left: 100, top: current, width: 80, height: 30 }) as DOMRect;
  return Object.assign(element, { moveTo: (next: number) => void (current = next) });
}

let frames: FrameRequestCallback[] = [];
beforeEach(() => {
  frames = [];
  vi.stubGlobal('innerWidth', 1000);
  vi.stubGlobal('innerHeight', 800);
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
  vi.stubGlobal('cancelAnimationFrame', () => undefined);
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  document.body.replaceChildren();
});

const runFrames = () =>
  act(() => {
    const pending = frames;
    frames = [];
    pending.forEach((callback) => callback(0));
  });

describe('useEditorDropdowns', () => {
  it('keeps the side it opened to while it stays open, placing again once per frame', () => {
    const { result } = renderHook(() => useEditorDropdowns(true));
    const button = anchorAt(600);
    act(() => result.current.openDropdown('model', button, SIZE));
    expect(result.current.open?.placement).toMatchObject({ bottom: 208 });

    button.moveTo(100);
    act(() => {
      window.dispatchEvent(new Event('scroll'));
      document.body.dispatchEvent(new Event('scroll'));
      window.dispatchEvent(new Event('resize'));
    });
    expect(frames).toHaveLength(1);
    runFrames();
    expect(result.current.open?.placement).toMatchObject({ bottom: 708 });
    expect(result.current.open?.placement.top).toBeUndefined();

    // Opened afresh, it takes the side with room again.
    act(() => result.current.closeEditorDropdowns());
    act(() => result.current.openDropdown('model', button, SIZE));
    expect(result.current.open?.placement).toMatchObject({ top: 138 });
  });

  it('opens one at a time and closes on a press outside every popover', () => {
    const { result } = renderHook(() => useEditorDropdowns(true));
    const button = anchorAt(100);
    act(() => result.current.openDropdown('color', button, SIZE));
    act(() => result.current.toggleDropdown('audio', button, SIZE, 'style'));
    expect(result.current.open).toMatchObject({ name: 'audio', audioKind: 'style' });

    const inside = document.createElement('div');
    inside.setAttribute(DROPDOWN_ATTRIBUTE, 'true');
    document.body.append(inside);
    act(() => void inside.dispatchEvent(new MouseEvent('mousedown', { bubbles: true })));
    expect(result.current.open?.name).toBe('audio');
    act(() => void document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true })));
    expect(result.current.open).toBeNull();
  });

  it('closes when the card is no longer selected', () => {
    const { result, rerender } = renderHook(({ selected }) => useEditorDropdowns(selected), {
      initialProps: { selected: true },
    });
    act(() => result.current.openDropdown('size', anchorAt(100), SIZE));
    rerender({ selected: false });
    expect(result.current.open).toBeNull();
  });
});
