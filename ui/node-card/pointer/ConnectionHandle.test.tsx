import { fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  advance,
  installPointerTestEnvironment,
  removePointerTestEnvironment,
  stepFrame,
} from '../../workspace/pointer/testing/mountedStage';
import { ConnectionHandle } from './ConnectionHandle';

beforeEach(installPointerTestEnvironment);
afterEach(() => {
  removePointerTestEnvironment();
  vi.restoreAllMocks();
});

function mount(isVisible = true) {
  const onConnectStart = vi.fn();
  const view = render(
    <ConnectionHandle
      side="left"
      isVisible={isVisible}
      isLight={false}
      boxRef={{ current: null }}
      hitRadius={63}
      ballSize={21}
      onConnectStart={onConnectStart}
      onConnectEnd={() => undefined}
    />,
  );
  const anchor = view.container.querySelector<HTMLElement>('[data-node-interaction="connection-handle"]')!;
  // the handle's point on the edge sits at (100, 100) on the page
  vi.spyOn(anchor, 'getBoundingClientRect').mockReturnValue({ left: 100, top: 100 } as DOMRect);
  const hitArea = view.container.querySelector<HTMLElement>('[data-node-interaction="connection-handle-hit-area"]')!;
  const particles = () => view.container.querySelectorAll('[aria-hidden="true"]').length - 1;
  return { onConnectStart, anchor, hitArea, particles };
}

describe('the connection handle', () => {
  it('keeps its screen size through the inverse zoom and is at least 88 px wide', () => {
    const { hitArea } = mount();
    expect(hitArea.parentElement!.style.transform).toBe('scale(var(--zelk-inverse-zoom, 1))');
    expect([hitArea.style.width, hitArea.style.height, hitArea.style.left]).toEqual(['88px', '176px', '-88px']);
  });

  it.each([
    [true, '', '1', 'auto'],
    [false, 'none', '0', 'none'],
  ])('shown %s: display "%s", opacity %s, presses %s', (isVisible, display, opacity, pointerEvents) => {
    // a hidden handle sits on every unselected card, so it must stay out of layout on zoom steps
    const { anchor } = mount(isVisible);
    expect([anchor.style.display, anchor.style.opacity, anchor.style.pointerEvents]).toEqual([
      display,
      opacity,
      pointerEvents,
    ]);
  });

  it('shows the ball on the outer side, bursts it after charging and resets on a release', () => {
    const { hitArea, particles } = mount();
    fireEvent.mouseMove(hitArea, { clientX: 130, clientY: 100 });
    expect(hitArea.style.cursor).toBe('crosshair'); // the inner side does not attract it
    fireEvent.mouseMove(hitArea, { clientX: 70, clientY: 110 });
    expect(hitArea.style.cursor).toBe('none');
    stepFrame();
    advance(1_600);
    stepFrame();
    expect(particles()).toBe(6);
    fireEvent.mouseUp(document);
    expect(hitArea.style.cursor).toBe('crosshair');
  });

  it.each([
    ['inside the radius', 50, true],
    ['outside the radius', 13, false],
  ])('a press on the hit area %s starts a connection: %s', (_name, x, starts) => {
    const { hitArea, onConnectStart } = mount();
    fireEvent.mouseDown(hitArea, { clientX: x, clientY: 100, button: 0 });
    expect(onConnectStart).toHaveBeenCalledTimes(starts ? 1 : 0);
  });
});
