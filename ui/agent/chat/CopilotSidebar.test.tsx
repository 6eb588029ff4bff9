import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { CanvasWorkspace } from '../../workspace/CanvasWorkspace';
import { createManualClock, setClock } from '../../foundation/clock';
import { LanguageProvider } from '../../foundation/language';
import { resetPreferencesKeyForTests } from '../../foundation/preferences';
import { TEST_IDS } from '../../foundation/testIds';
import { flushAsync } from '../../projects/fakeStorageShell';
import { resetStorageLocationForTests } from '../../projects/storageLocation';

let clock: ReturnType<typeof createManualClock>;
beforeEach(() => {
  localStorage.clear();
  resetPreferencesKeyForTests();
  resetStorageLocationForTests();
  clock = createManualClock(1_700_000_000_000);
  setClock(clock);
});
afterEach(() => setClock(null));

async function typeAndEnter(text: string) {
  const input = screen.getByTestId<HTMLTextAreaElement>(TEST_IDS.chatInput);
  input.value = text;
  await act(async () => {
    fireEvent.keyDown(input, { key: 'Enter' });
    await flushAsync();
  });
}

// the whole root: slow on a busy machine
describe('the assistant panel in the workspace', { timeout: 20_000 }, () => {
  it('opens from its button and Ctrl+J, runs typed commands, lists chats newest first and resizes within 280–800', async () => {
    render(
      <LanguageProvider>
        <CanvasWorkspace />
      </LanguageProvider>,
    );
    await act(() => flushAsync());
    fireEvent.click(screen.getByTestId(TEST_IDS.agentToggleButton));
    const panel = await screen.findByTestId(TEST_IDS.copilotSidebar);
    expect(panel.style.width).toBe('400px');
    expect(screen.queryByTestId(TEST_IDS.agentToggleButton)).toBeNull();

    const input = screen.getByTestId<HTMLTextAreaElement>(TEST_IDS.chatInput);
    input.value = '第一行';
    expect(fireEvent.keyDown(input, { key: 'Enter', shiftKey: true })).toBe(true);
    expect(fireEvent.keyDown(input, { key: 'Enter', isComposing: true })).toBe(true);
    expect(screen.queryByTestId(TEST_IDS.chatMessageList)).toBeNull();

    await typeAndEnter('[{"action":"canvas.inspect"}]');
    const bubbles = () => screen.getAllByTestId(TEST_IDS.chatMessage).map((bubble) => bubble.textContent);
    expect(bubbles()).toEqual(['[{"action":"canvas.inspect"}]', '✓ 画布有 0 个节点、0 条连线。']);
    expect(input.value).toBe('');

    fireEvent.click(screen.getByTestId(TEST_IDS.copilotNewChat));
    await act(async () => clock.advance(60_000));
    await typeAndEnter('[]');
    fireEvent.click(screen.getByTestId(TEST_IDS.copilotNewChat));
    fireEvent.click(screen.getByTestId(TEST_IDS.copilotHistoryToggle));
    const entries = within(screen.getByTestId(TEST_IDS.chatHistoryList)).getAllByTestId(TEST_IDS.chatHistoryEntry);
    expect(entries.map((entry) => entry.textContent)).toEqual([
      expect.stringMatching(/^\[\]11月14日 \d\d:\d\d · 2 条消息$/),
      expect.stringMatching(/^\[\{"action":"canvas\.inspect"\}\]11月14日 .* · 2 条消息$/),
    ]);

    const strip = screen.getByTestId(TEST_IDS.copilotResizeStrip);
    fireEvent.pointerDown(strip, { clientX: 600 });
    fireEvent.pointerMove(document, { clientX: -5_000 });
    expect(panel.style.width).toBe('800px');
    fireEvent.pointerMove(document, { clientX: 5_000 });
    expect(panel.style.width).toBe('280px');
    fireEvent.pointerUp(document);

    fireEvent.keyDown(window, { key: 'j', ctrlKey: true });
    expect(screen.queryByTestId(TEST_IDS.copilotSidebar)).toBeNull();
    fireEvent.keyDown(window, { key: 'j', ctrlKey: true });
    expect(screen.getByTestId(TEST_IDS.copilotSidebar)).not.toBeNull();
  });
});
