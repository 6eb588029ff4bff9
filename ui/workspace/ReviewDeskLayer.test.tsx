import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createManualClock, setClock } from '../foundation/clock';
import { LanguageProvider } from '../foundation/language';
import { resetPreferencesKeyForTests } from '../foundation/preferences';
import { flushAsync } from '../projects/fakeStorageShell';
import { resetStorageLocationForTests } from '../projects/storageLocation';
import type { CanvasNode } from '../canvas/model';
import { ReviewDeskLayer } from './ReviewDeskLayer';
import { useCanvasWorkspace, type CanvasWorkspaceApi } from './state/useCanvasWorkspace';
import { WorkspaceStage } from './WorkspaceStage';

let workspace: CanvasWorkspaceApi;
const expose = (api: CanvasWorkspaceApi) => {
  workspace = api;
};

function Harness() {
  const api = useCanvasWorkspace();
  expose(api);
  return (
    <>
      <WorkspaceStage workspace={api} />
      <ReviewDeskLayer review={api.review} projectId={api.store.currentProjectId} />
    </>
  );
}

const node = (id: string, extra: Partial<CanvasNode> = {}): CanvasNode => ({
  id,
  type: 'text',
  x: 0,
  y: 0,
  content: `text ${id}`,
  ...extra,
});

async function openDesk(nodes: CanvasNode[], selected: string[]) {
  render(
    <LanguageProvider>
      <Harness />
    </LanguageProvider>,
  );
  await act(() => flushAsync());
  act(() => workspace.document.set.nodes(nodes));
  act(() => workspace.interaction.updateInteraction({ selectedNodeIds: selected }));
  fireEvent.keyDown(window, { key: 'b', ctrlKey: true });
  // the desk is loaded on first use: slow on a busy machine
  const area = await screen.findByRole('region', { name: '看片台卡牌空间' }, { timeout: 10_000 });
  // found by polling outside act: the desk's key listeners may still be waiting in its effects
  await act(() => flushAsync());
  return area;
}

const nodesNow = () => workspace.document.refs.nodes.current;
const card = (id: string) => document.querySelector<HTMLElement>(`[data-review-card-id="${id}"]`)!;
const focusedId = () =>
  document.querySelector('[data-review-card-focused="true"]')?.getAttribute('data-review-card-id') ?? null;

beforeEach(() => {
  localStorage.clear();
  resetPreferencesKeyForTests();
  resetStorageLocationForTests();
  setClock(createManualClock(1_700_000_000_000));
  URL.createObjectURL = vi.fn(() => 'blob:x');
  URL.revokeObjectURL = vi.fn();
});
afterEach(() => {
  setClock(null);
  vi.restoreAllMocks();
});

describe('the review desk on the root', { timeout: 40_000 }, () => {
  it('shows the selected nodes in canvas order and writes marks as undoable node fields', async () => {
    const area = await openDesk([node('a'), node('b', { rating: 2 }), node('c')], ['c', 'a']);
    expect(area.getAttribute('data-review-layout')).toBe('pair');
    expect(
      within(area)
        .getAllByText(/^text /)
        .map((el) => el.textContent),
    ).toEqual(['text a', 'text c']);
    expect(focusedId()).toBe('a');

    fireEvent.keyDown(window, { key: '4' });
    expect(nodesNow().find((n) => n.id === 'a')?.rating).toBe(4);
    expect(within(card('a')).getByRole('button', { name: '4 星' }).getAttribute('aria-pressed')).toBe('true');

    // the canvas keys are off: Delete leaves the nodes alone
    fireEvent.keyDown(window, { key: 'Delete' });
    expect(nodesNow()).toHaveLength(3);

    fireEvent.keyDown(window, { key: 'ArrowRight' });
    expect(focusedId()).toBe('c');
    fireEvent.keyDown(window, { key: 'ArrowDown' });
    expect(nodesNow().find((n) => n.id === 'c')?.isDiscarded).toBe(true);
    expect(within(card('c')).getByText('已淘汰')).toBeTruthy();
    fireEvent.keyDown(window, { key: 'ArrowUp' });
    expect('isDiscarded' in nodesNow().find((n) => n.id === 'c')!).toBe(false);

    // a star on another card rates it and makes it current; the lit star clears it
    fireEvent.click(within(card('a')).getByRole('button', { name: '4 星' }));
    expect('rating' in nodesNow().find((n) => n.id === 'a')!).toBe(false);
    expect(focusedId()).toBe('a');

    act(() => workspace.undo.undo());
    expect(nodesNow().find((n) => n.id === 'a')?.rating).toBe(4);
    act(() => workspace.undo.undo());
    expect(nodesNow().find((n) => n.id === 'c')?.isDiscarded).toBe(true);

    fireEvent.keyDown(window, { key: 'Escape' });
    expect(document.querySelector('[data-review-stage-root]')).toBeNull();
    expect(workspace.review.isOpen).toBe(false);
  });

  it('a press on a card’s stars makes it the current card, and its marks reach the canvas card', async () => {
    await openDesk([node('a'), node('b', { type: 'image', content: 'https://media.example/b.png' })], ['a', 'b']);
    const star = (id: string, k: number) => within(card(id)).getByRole('button', { name: `${k} 星` });
    fireEvent.pointerDown(star('b', 4));
    fireEvent.click(star('b', 4));
    expect(focusedId()).toBe('b');
    expect(nodesNow().find((n) => n.id === 'b')?.rating).toBe(4);
    fireEvent.keyDown(window, { key: '3' });
    expect(nodesNow().map((n) => n.rating)).toEqual([undefined, 3]);

    // the header hides the canvas title behind the count
    const header = screen.getByText('看片台').parentElement!;
    expect(getComputedStyle(header).backgroundColor).toBe('rgb(9, 9, 11)');

    fireEvent.keyDown(window, { key: 'Escape' });
    const canvasCard = document.querySelector<HTMLElement>('[data-node-id="b"][data-node-type]')!;
    expect(within(canvasCard).getByLabelText('3 星节点')).toBeTruthy();
    expect(
      document.querySelector('[data-node-id="a"][data-node-type]')?.querySelector('[aria-label$="星节点"]'),
    ).toBeNull();
  });

  it('drops a node deleted meanwhile and keeps the focus on a card', async () => {
    await openDesk([node('a'), node('b'), node('c')], ['a', 'b', 'c']);
    fireEvent.keyDown(window, { key: 'ArrowLeft' });
    expect(focusedId()).toBe('c');
    act(() => workspace.document.set.nodes(nodesNow().filter((n) => n.id !== 'c')));
    expect(card('c')).toBeNull();
    expect(focusedId()).toBe('b');
    expect(screen.getByRole('region', { name: '看片台卡牌空间' }).getAttribute('data-review-layout')).toBe('pair');

    act(() => workspace.document.set.nodes([]));
    expect(focusedId()).toBeNull();
    fireEvent.keyDown(window, { key: '3' });
    fireEvent.keyDown(window, { key: 'b', metaKey: true, shiftKey: true });
    expect(document.querySelector('[data-review-stage-root]')).toBeNull();
  });

  it('plays one video at a time, the canvas player included', async () => {
    const pause = vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(() => undefined);
    const video = (id: string) => node(id, { type: 'video', content: `https://media.example/${id}.mp4` });
    await openDesk([video('v1'), video('v2'), node('t')], ['v1', 'v2']);
    const canvasVideo = Array.from(document.querySelectorAll('video')).find(
      (el) => !el.closest('[data-review-stage-root]'),
    );
    if (!canvasVideo) throw new Error('the canvas draws no video player');
    const deskVideo = (id: string) => card(id).querySelector('video')!;
    expect(deskVideo('v1').controls).toBe(true);
    expect(deskVideo('v2').controls).toBe(false);

    fireEvent.play(deskVideo('v1'));
    pause.mockClear();
    fireEvent.play(deskVideo('v2'));
    const paused = () => new Set(pause.mock.contexts);
    expect(paused().has(deskVideo('v1'))).toBe(true);
    expect(paused().has(deskVideo('v2'))).toBe(false);
    expect(paused().has(canvasVideo)).toBe(true);

    // a canvas player announcing itself pauses the desk's videos
    pause.mockClear();
    fireEvent.play(canvasVideo);
    expect(paused().has(deskVideo('v2'))).toBe(true);
  });
});
