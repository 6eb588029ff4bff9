import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CanvasNode } from '../../canvas/model';
import { LanguageProvider } from '../../foundation/language';
import { TEST_IDS } from '../../foundation/testIds';
import { BASIC_NODE_CARD_INTERACTION, NodeCardInteractionContext } from '../interactionSeam';
import { NodeCard } from '../NodeCard';
import { cardProps } from '../testing/cardProps';

beforeEach(() =>
  vi.stubGlobal(
    'fetch',
    vi.fn(async () => Promise.reject(new TypeError('offline'))),
  ),
);
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const song = (audioIndex: number, extra = {}) => ({ audioIndex, url: `https://cdn.test/${audioIndex}.mp3`, ...extra });

function renderCard(node: CanvasNode) {
  const props = cardProps(node);
  render(
    <LanguageProvider>
      <NodeCardInteractionContext.Provider value={BASIC_NODE_CARD_INTERACTION}>
        <NodeCard {...props} />
      </NodeCardInteractionContext.Provider>
    </LanguageProvider>,
  );
  return props;
}

describe('the track switcher', () => {
  it('shows one button per playable track, the active one pressed; a click makes another the content', () => {
    const props = renderCard({
      id: 'a',
      type: 'audio',
      x: 0,
      y: 0,
      content: 'https://cdn.test/1.mp3',
      audioTracks: [song(1, { title: 'Rain' }), song(2), song(3, { url: ' ' })],
      audioActiveTrackIndex: 1,
    });
    const buttons = screen.getByTestId(TEST_IDS.canvasAudioTrackSwitcher).querySelectorAll('button');
    expect(
      [...buttons].map((button) => [button.textContent, button.title, button.getAttribute('aria-pressed')]),
    ).toEqual([
      ['第一首', '第一首：Rain', 'true'],
      ['第二首', '第二首', 'false'],
    ]);
    fireEvent.click(buttons[1]);
    expect(props.onUpdateNode).toHaveBeenCalledWith('a', { audioActiveTrackIndex: 2 });
    expect(props.onContentChange).toHaveBeenCalledWith('https://cdn.test/2.mp3');
  });

  it('is absent with one playable track, and a stems result is brought in line once', () => {
    const props = renderCard({
      id: 'a',
      type: 'audio',
      x: 0,
      y: 0,
      audioTransformAction: 'stems',
      audioTracks: [song(1, { title: 'Lead Vocal' })],
    });
    expect(screen.queryByTestId(TEST_IDS.canvasAudioTrackSwitcher)).toBeNull();
    expect(props.onUpdateNode).toHaveBeenCalledWith('a', {
      audioTracks: [{ ...song(1, { title: 'Lead Vocal' }), stemType: 'lead_vocal', displayLabel: '人声轨' }],
      audioActiveTrackIndex: 1,
    });
    expect(props.onContentChange).toHaveBeenCalledWith('https://cdn.test/1.mp3');
  });
});
