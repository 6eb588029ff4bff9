import { act, render, screen } from '@testing-library/react';
import { createRef } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fetchVideoPreviewUrl } from '../../media/mediaReferences';
import { groupHistoryByDate } from './historyItems';
import { HistoryPopup } from './HistoryPopup';
import { HISTORY_TEXTS } from './historyTexts';
import { VideoPreviewTile } from './VideoPreviewTile';
import type { HistoryItem } from '../../projects/snapshot';

vi.mock('../../media/mediaReferences', async (original) => ({
  ...(await original<typeof import('../../media/mediaReferences')>()),
  fetchVideoPreviewUrl: vi.fn(),
}));
afterEach(() => vi.mocked(fetchVideoPreviewUrl).mockReset());

const item = (id: string, fields: Partial<HistoryItem>): HistoryItem => ({
  id,
  type: 'text',
  content: '',
  nodeName: id,
  timestamp: Date.parse('2026-03-01T10:00:00Z'),
  ...fields,
});

describe('history popup cards', () => {
  it('names an empty text, an unknown model and an audio item without a model', () => {
    const items = [item('empty', {}), item('tone', { type: 'audio', content: 'assets/audio/a.wav' })];
    const apply = vi.fn();
    render(
      <HistoryPopup
        popupRef={createRef()}
        isLight={false}
        shellStyle={{}}
        contentStyle={{}}
        scrollAreaStyle={{}}
        historyBrowserType="text"
        setHistoryBrowserType={vi.fn()}
        groupedHistoryItems={groupHistoryByDate(items)}
        currentProjectId="p1"
        getRuntimeMediaPreviewUrl={() => null}
        resolveNodeContent={(_, reference) => reference}
        applyHistoryItemToCanvas={apply}
        revealHistoryItem={vi.fn()}
        onOpenBrowser={vi.fn()}
        onClose={vi.fn()}
      />,
    );
    expect(screen.getByText(HISTORY_TEXTS.emptyText)).toBeTruthy();
    expect(screen.getByText(HISTORY_TEXTS.audioRecord)).toBeTruthy();
    expect(screen.getAllByText(HISTORY_TEXTS.noModel)).toHaveLength(2);
    expect(screen.getByRole('button', { name: '图片历史' }).getAttribute('aria-pressed')).toBe('false');
    act(() => screen.getByRole('button', { name: '将 empty 加入画布' }).click());
    expect(apply).toHaveBeenCalledWith(items[0]);
  });
});

describe('video preview tile', () => {
  it('drops the answer for an outdated source and shows the failure of the current one', async () => {
    let answerFirst: (url: string) => void = () => undefined;
    let failSecond: (error: Error) => void = () => undefined;
    vi.mocked(fetchVideoPreviewUrl)
      .mockImplementationOnce(() => new Promise((resolve) => (answerFirst = resolve)))
      .mockImplementationOnce(() => new Promise((_, reject) => (failSecond = reject)));
    const tile = render(<VideoPreviewTile source="https://x/first.mp4" label="clip" />);
    tile.rerender(<VideoPreviewTile source="https://x/second.mp4" label="clip" />);
    await act(async () => answerFirst('https://preview/first.mp4'));
    expect(screen.getByLabelText('clip').getAttribute('src')).toBe('https://x/second.mp4');
    await act(async () => failSecond(new Error('403')));
    expect(screen.getByText(HISTORY_TEXTS.previewUnavailable)).toBeTruthy();
  });
});
