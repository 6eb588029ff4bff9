import { afterEach, describe, expect, it, vi } from 'vitest';
import { gestureEndOf, listenUntilGestureEnds, type GestureEnd } from './gestureListeners';

const mouse = (type: string, button = 0) => new MouseEvent(type, { bubbles: true, button });
const key = (name: string) => new KeyboardEvent('keydown', { bubbles: true, key: name });

afterEach(() => document.body.replaceChildren());

describe('what ends a drag', () => {
  it.each<[string, () => Event, GestureEnd | null]>([
    ['the release (pointer)', () => new Event('pointerup', { bubbles: true }), 'release'],
    ['the release (mouse)', () => mouse('mouseup'), 'release'],
    ['a pointer cancel', () => new Event('pointercancel', { bubbles: true }), 'cancel'],
    ['a lost pointer capture', () => new Event('lostpointercapture', { bubbles: true }), 'cancel'],
    ['a context menu (right click)', () => mouse('contextmenu', 2), 'cancel'],
    ['a press of a second button', () => mouse('mousedown', 1), 'cancel'],
    ['a press of the dragging button (its release went missing)', () => mouse('mousedown', 0), null],
    ['a native drag start', () => new Event('dragstart', { bubbles: true }), 'cancel'],
    ['a touch end', () => new Event('touchend', { bubbles: true }), 'cancel'],
    ['Escape', () => key('Escape'), 'cancel'],
    ['another key', () => key('a'), null],
    ['a move', () => mouse('mousemove'), null],
  ])('%s', (_name, make, expected) => {
    expect(gestureEndOf(make())).toBe(expected);
  });

  it('the window losing focus, not an element losing it', () => {
    const input = document.body.appendChild(document.createElement('input'));
    const fromElement = new FocusEvent('blur');
    input.dispatchEvent(fromElement);
    const fromWindow = new FocusEvent('blur');
    window.dispatchEvent(fromWindow);
    expect([gestureEndOf(fromElement), gestureEndOf(fromWindow)]).toEqual([null, 'cancel']);
  });

  it('a middle-button drag is cancelled by the primary button', () => {
    expect([gestureEndOf(mouse('mousedown', 0), 1), gestureEndOf(mouse('mousedown', 1), 1)]).toEqual(['cancel', null]);
  });
});

describe('a drag listening until it ends', () => {
  it('hears the release that an element under the pointer keeps to itself, and then nothing more', () => {
    const button = document.body.appendChild(document.createElement('button'));
    button.addEventListener('mouseup', (event) => event.stopPropagation());
    button.addEventListener('mousemove', (event) => event.stopPropagation());
    const move = vi.fn();
    const end = vi.fn();
    listenUntilGestureEnds({ move, end });
    button.dispatchEvent(mouse('mousemove'));
    button.dispatchEvent(mouse('mouseup'));
    expect(move).toHaveBeenCalledTimes(1);
    expect(end.mock.calls.map(([how, event]) => [how, (event as Event).type])).toEqual([['release', 'mouseup']]);
    button.dispatchEvent(mouse('mousemove'));
    button.dispatchEvent(mouse('mouseup'));
    window.dispatchEvent(new FocusEvent('blur'));
    expect([move.mock.calls.length, end.mock.calls.length]).toEqual([1, 1]);
  });

  it('ends once on a right click and is silent after its stop', () => {
    const end = vi.fn();
    listenUntilGestureEnds({ move: () => undefined, end });
    document.body.dispatchEvent(mouse('mousedown', 2));
    document.body.dispatchEvent(mouse('contextmenu', 2));
    expect(end.mock.calls.map(([how]) => how)).toEqual(['cancel']);

    const stopped = vi.fn();
    const stop = listenUntilGestureEnds({ move: stopped, end: stopped });
    stop();
    document.body.dispatchEvent(mouse('mousemove'));
    document.body.dispatchEvent(mouse('mouseup'));
    expect(stopped).not.toHaveBeenCalled();
  });
});
