import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { TEST_IDS } from '../../foundation/testIds';
import { PromptBarShell, type PromptBarShellProps } from './PromptBarShell';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const base: PromptBarShellProps = {
  isVisible: true,
  position: null,
  canvasTheme: 'dark',
  width: 520,
  borderRadius: 16,
  fontSize: 12,
  onMouseDown: () => undefined,
  children: 'bar',
};
const shown = () => screen.queryByTestId(TEST_IDS.canvasNodePromptBar);

describe('PromptBarShell', () => {
  it('draws nothing hidden, or floating without a position', () => {
    render(<PromptBarShell {...base} isVisible={false} inline />);
    render(<PromptBarShell {...base} />);
    expect(shown()).toBeNull();
  });

  it('inline, undoes the zoom through the world layer variable and carries the bar mark', () => {
    const { container } = render(<PromptBarShell {...base} inline offsetTop={90} />);
    const bar = shown()!;
    expect(container.contains(bar)).toBe(true);
    expect(bar.getAttribute('data-prompt-bar')).toBe('true');
    expect(bar.style.transform).toBe(
      'translateX(-50%) translate(calc(0px * var(--zelk-inverse-zoom, 1)), calc(0px * var(--zelk-inverse-zoom, 1))) scale(var(--zelk-inverse-zoom, 1))',
    );
    expect(bar.style.top).toContain('90px');
  });

  it.each([
    [-40, 16],
    [300, 300],
    [700, 504],
  ])('floating on the page body, a top of %d is drawn at %d', (top, drawn) => {
    vi.stubGlobal('innerHeight', 600);
    const { container } = render(<PromptBarShell {...base} position={{ x: 200, y: top }} />);
    const bar = shown()!;
    expect(container.contains(bar)).toBe(false);
    expect(bar.style.position).toBe('fixed');
    expect(bar.style.top).toBe(`${drawn}px`);
  });

  describe('inline, kept inside the window', () => {
    /** A bar 500 x 100 under a node; `natural.top` is where it would be drawn unshifted. */
    function layout(natural: { top: number }) {
      vi.stubGlobal('innerWidth', 1280);
      vi.stubGlobal('innerHeight', 720);
      const shiftOf = (element: HTMLElement) => {
        const [, dx = '0', dy = '0'] =
          /translate\(calc\((-?\d+)px.*?\)\), calc\((-?\d+)px/.exec(element.style.transform) ?? [];
        return { dx: Number(dx), dy: Number(dy) };
      };
      vi.spyOn(HTMLElement.prototype, 'offsetParent', 'get').mockImplementation(function (this: HTMLElement) {
        return this.parentElement;
      });
      vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
        const isBar = this.dataset.testid === TEST_IDS.canvasNodePromptBar;
        const { dx, dy } = isBar ? shiftOf(this) : { dx: 0, dy: 0 };
        const box = isBar
          ? { left: 400 + dx, top: natural.top + dy, width: 500, height: 100 }
          : { left: 500, top: natural.top - 206, width: 300, height: 200 };
        return {
          ...box,
          x: box.left,
          y: box.top,
          right: box.left + box.width,
          bottom: box.top + box.height,
          toJSON: () => box,
        } as DOMRect;
      });
      return shiftOf;
    }

    it('follows the view when it moves the bar, without a redraw of its own', async () => {
      const natural = { top: 300 };
      const shiftOf = layout(natural);
      const { container } = render(<PromptBarShell {...base} inline />);
      const bar = shown()!;
      expect(shiftOf(bar)).toEqual({ dx: 0, dy: 0 });
      // the view pans the bar to the window's top edge, still wholly inside it
      natural.top = 4;
      container.style.transform = 'translate(0px, -296px)';
      await vi.waitFor(() => expect(shiftOf(bar)).toEqual({ dx: 0, dy: 12 }));
      natural.top = 300;
      container.style.transform = 'translate(0px, 0px)';
      await vi.waitFor(() => expect(shiftOf(bar)).toEqual({ dx: 0, dy: 0 }));
    });

    it('holds still under a press and takes its place after the release', async () => {
      const natural = { top: 300 };
      const shiftOf = layout(natural);
      const { container, rerender } = render(<PromptBarShell {...base} inline />);
      const bar = shown()!;
      fireEvent.pointerDown(bar.firstChild ?? bar);
      natural.top = -40;
      container.style.transform = 'translate(0px, -340px)';
      rerender(<PromptBarShell {...base} inline fontSize={13} />);
      await new Promise((done) => requestAnimationFrame(done));
      expect(shiftOf(bar)).toEqual({ dx: 0, dy: 0 });
      fireEvent.pointerUp(window);
      await vi.waitFor(() => expect(shiftOf(bar)).toEqual({ dx: 0, dy: 56 }));
    });
  });
});
