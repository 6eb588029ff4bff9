import { afterEach, describe, expect, it } from 'vitest';
import { isTypingTarget } from '../../media-views/typingTarget';
import { areShortcutsBlocked, isInsideScrollingList, isSpaceHoldKey } from './shortcutGate';

afterEach(() => document.body.replaceChildren());

function mount(html: string): HTMLElement {
  const host = document.createElement('div');
  // test fixture only; the interface never builds DOM from strings
  host.innerHTML = html;
  document.body.append(host);
  return host;
}

describe('isTypingTarget', () => {
  it.each([
    ['an input', '<input id="t" />', true],
    ['a text area', '<textarea id="t"></textarea>', true],
    ['inside an editable element', '<div contenteditable="true"><span id="t">x</span></div>', true],
    ['inside the prompt bar', '<div data-prompt-bar="true"><button id="t">go</button></div>', true],
    ['a plain button', '<button id="t">go</button>', false],
    ['a read-only text area (a text card not in editing)', '<textarea id="t" readonly></textarea>', false],
    ['a disabled input', '<input id="t" disabled />', false],
  ])('%s: %s', (_name, html, expected) => {
    const host = mount(html);
    expect(isTypingTarget(host.querySelector('#t'))).toBe(expected);
  });

  it('falls back to the focused element', () => {
    const host = mount('<input id="field" /><button id="t">go</button>');
    (host.querySelector('#field') as HTMLInputElement).focus();
    expect(isTypingTarget(host.querySelector('#t'))).toBe(true);
    expect(isTypingTarget(window)).toBe(true);
  });

  it('lets keys through from a focused read-only text area to the canvas', () => {
    const host = mount('<textarea id="card" readonly></textarea>');
    const card = host.querySelector('#card') as HTMLTextAreaElement;
    card.focus();
    expect(document.activeElement).toBe(card);
    expect(isTypingTarget(card)).toBe(false);
    expect(areShortcutsBlocked(document, card, false)).toBe(false);
  });
});

describe('shortcut gate', () => {
  it.each([
    ['nothing open', '<div id="t"></div>', false, false],
    ['the media workbench open', '<div data-media-workbench-root="true"></div><div id="t"></div>', false, true],
    ['the review desk open', '<div data-review-stage-root="true"></div><div id="t"></div>', false, true],
    ['a closed review desk', '<div data-review-stage-root="false"></div><div id="t"></div>', false, false],
    ['the storyboard editor open', '<div id="t"></div>', true, true],
    ['typing', '<input id="t" />', false, true],
  ])('%s: blocked %s', (_name, html, storyboardOpen, expected) => {
    const host = mount(html);
    expect(areShortcutsBlocked(document, host.querySelector('#t'), storyboardOpen)).toBe(expected);
  });

  it.each([
    ['the settings list', '<div class="settings-scroll-area"><p id="t">x</p></div>', true],
    ['a dropdown', '<ul data-dropdown><li id="t">x</li></ul>', true],
    ['the reference strip', '<div class="reference-strip-scroll"><img id="t" /></div>', true],
    ['the stage', '<div id="t"></div>', false],
  ])('a wheel over %s scrolls the list: %s', (_name, html, expected) => {
    expect(isInsideScrollingList(mount(html).querySelector('#t'))).toBe(expected);
  });

  it('Space is held from a fresh press outside text and the workbench', () => {
    const stage = mount('<div id="stage"></div><input id="field" />');
    const key = (target: Element | null, repeat = false) => ({ key: ' ', code: 'Space', repeat, target });
    expect(isSpaceHoldKey(key(stage.querySelector('#stage')), document)).toBe(true);
    expect(isSpaceHoldKey(key(stage.querySelector('#stage'), true), document)).toBe(false);
    expect(isSpaceHoldKey(key(stage.querySelector('#field')), document)).toBe(false);
  });
});
