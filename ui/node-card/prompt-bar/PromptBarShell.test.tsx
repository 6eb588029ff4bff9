import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { TEST_IDS } from '../../foundation/testIds';
import { PromptBarShell, type PromptBarShellProps } from './PromptBarShell';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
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
});
