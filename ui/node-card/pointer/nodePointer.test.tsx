import { act, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createEdge } from '../../canvas/factories';
import type { CanvasEdge, CanvasNode } from '../../canvas/model';
import {
  advance,
  api,
  card,
  drag,
  edgesNow,
  installPointerTestEnvironment,
  mountStage,
  nodesNow,
  removePointerTestEnvironment,
  stateNow,
  stepFrame,
  textNode,
  undoSize,
  update,
} from '../../workspace/pointer/testing/mountedStage';
import { TEST_IDS } from '../../foundation/testIds';

// each test mounts a whole workspace root, which is slow to start on a loaded machine
vi.setConfig({ testTimeout: 20_000 });
beforeEach(installPointerTestEnvironment);
afterEach(removePointerTestEnvironment);

const a = textNode('a', 100, 100);
const b = textNode('b', 600, 100);
const far = textNode('far', 100, 900);
const aToFar: CanvasEdge = { ...createEdge('a', 'right', 'far'), id: 'edge-a-far' };
const byId = (id: string) => nodesNow().find((node) => node.id === id)!;
const handle = (side: 'left' | 'right', id = 'a') =>
  card(id).querySelector(`[data-testid="${TEST_IDS.canvasNodeHandlePrefix}${side}"]`)!;

describe('a press on a card', () => {
  it.each([
    [2, false, 100],
    [4, true, 104],
  ])('%i px of travel (drags: %s)', async (travel, drags, x) => {
    await mountStage([a, far]);
    const before = undoSize();
    drag(card('a'), [100, 100], [[100 + travel, 100]]);
    expect(stateNow().selectedNodeIds).toEqual(['a']);
    expect(byId('a').x).toBe(x);
    expect(undoSize() - before).toBe(drags ? 1 : 0);
  });

  it('moves by the travel over the zoom of the moment, though a zoom step draws no card again', async () => {
    await mountStage([a, far]);
    act(() => api().document.set.zoom(2));
    drag(card('a'), [100, 100], [[140, 120]]);
    expect([byId('a').x, byId('a').y]).toEqual([120, 110]);
  });

  it.each([
    ['Alt copies the node alone', { altKey: true }, 1],
    ['Alt + Ctrl copies its edges too', { altKey: true, ctrlKey: true }, 2],
  ])('%s', async (_name, keys, edgeCount) => {
    await mountStage([a, far], [aToFar]);
    drag(card('a'), [100, 100], [[100, 150]], keys);
    const copy = nodesNow().find((node) => node.id !== 'a' && node.id !== 'far')!;
    expect(copy.id).toMatch(/^[0-9a-z]{7}$/);
    expect([copy.x, copy.y]).toEqual([100, 150]);
    expect([byId('a').x, byId('a').y]).toEqual([100, 100]);
    expect(edgesNow()).toHaveLength(edgeCount);
    expect(stateNow().selectedNodeIds).toEqual([copy.id]);
  });

  it.each([
    ['350 ms apart', 350, {}, true],
    ['450 ms apart', 450, {}, false],
    ['350 ms apart with Shift held', 350, { shiftKey: true }, false],
  ])('two presses %s on a text node', async (_name, gap, keys, edits) => {
    await mountStage([a]);
    const area = card('a').querySelector('textarea')!;
    fireEvent.mouseDown(card('a'), { clientX: 100, clientY: 100, button: 0 });
    fireEvent.mouseUp(document, { clientX: 100, clientY: 100 });
    advance(gap);
    fireEvent.mouseDown(card('a'), { clientX: 102, clientY: 101, button: 0, ...keys });
    fireEvent.mouseUp(document, { clientX: 102, clientY: 101 });
    expect(area.readOnly).toBe(!edits);
  });
});

describe('a card drag that loses its node', () => {
  it('ends cleanly when the node is deleted mid-drag', async () => {
    await mountStage([a, far]);
    fireEvent.mouseDown(card('a'), { clientX: 100, clientY: 100, button: 0 });
    fireEvent.mouseMove(document, { clientX: 120, clientY: 100 });
    stepFrame();
    act(() => api().document.set.nodes([far]));
    fireEvent.mouseMove(document, { clientX: 160, clientY: 100 });
    stepFrame();
    fireEvent.mouseUp(document, { clientX: 160, clientY: 100 });
    advance(0);
    expect(nodesNow()).toEqual([far]);
    expect(api().stage.view.alignmentGuides).toEqual({});
  });

  it('a double click on a doodle asks for its editor, not for the add menu', async () => {
    await mountStage([{ ...a, type: 'doodle' }]);
    fireEvent.doubleClick(card('a'), { clientX: 100, clientY: 100 });
    expect(stateNow()).toMatchObject({
      doodleEditorNodeId: 'a',
      isAddNodeMenuOpen: false,
    });
    expect(document.querySelector('[data-media-workbench-root]')).toBeNull();
  });

  it('a double click on a picture with content opens its media workbench', async () => {
    await mountStage([{ ...a, type: 'image', content: 'data:image/png;base64,iVBORw0KGgo=' }]);
    for (let press = 0; press < 2; press++) {
      fireEvent.mouseDown(card('a'), { clientX: 100, clientY: 100, button: 0 });
      fireEvent.mouseUp(document, { clientX: 100, clientY: 100 });
    }
    // the workbench is loaded when first opened
    await vi.waitFor(() => expect(document.querySelector('[data-media-workbench-root="true"]')).not.toBeNull());
  });

  it('a double click on the play button in the middle of a video opens its workbench and plays nothing', async () => {
    const play = vi.spyOn(HTMLMediaElement.prototype, 'play').mockResolvedValue(undefined);
    vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(() => undefined);
    await mountStage([{ ...a, type: 'video', content: 'https://example.com/clip.mp4' }, far]);
    fireEvent.loadedData(card('a').querySelector('video')!);
    const bigPlay = () =>
      [...card('a').querySelectorAll('button[aria-label="播放视频"]')].find(
        (button) => !button.closest('[data-media-control]'),
      )!;
    // one press on it is the player's: the card is neither selected nor dragged
    fireEvent.mouseDown(bigPlay(), { clientX: 100, clientY: 100, button: 0 });
    fireEvent.mouseMove(document, { clientX: 140, clientY: 100 });
    stepFrame();
    fireEvent.mouseUp(bigPlay(), { clientX: 140, clientY: 100 });
    expect(stateNow().selectedNodeIds).toEqual([]);
    expect(byId('a').x).toBe(100);
    // a double click on it opens the workbench; the click of its second press does not press play
    for (const press of [1, 2]) {
      fireEvent.mouseDown(bigPlay(), { clientX: 140, clientY: 100, button: 0 });
      fireEvent.mouseUp(bigPlay(), { clientX: 140, clientY: 100 });
      if (press === 2) fireEvent.click(bigPlay(), { clientX: 140, clientY: 100 });
    }
    expect(document.querySelector('[data-media-workbench-root="true"]')).not.toBeNull();
    expect(play).not.toHaveBeenCalled();
  });
});

describe('the corner resize of a text node', () => {
  // a 320 × 200 text node centred on (100, 100): left -60, right 260, top 0, bottom 200
  it.each([
    {
      name: 'bottom-right 100 right',
      hover: [500, 500],
      by: [100, 0],
      frame: { width: 420, height: 200, x: 150, y: 100 },
    },
    { name: 'top-left far inward', hover: [5, 5], by: [300, 300], frame: { width: 300, height: 200, x: 110, y: 100 } },
    { name: 'top-left outward', hover: [5, 5], by: [-40, -20], frame: { width: 360, height: 220, x: 80, y: 90 } },
  ])('$name', async ({ hover, by, frame }) => {
    // a second selected node and a neighbour to snap to: the resize moves only its own node, unsnapped
    await mountStage([{ ...a, height: 200 }, b, textNode('c', 153, 600)]);
    update({ selectedNodeIds: ['a'] });
    fireEvent.mouseMove(card('a'), { clientX: hover[0], clientY: hover[1] });
    const corner = card('a').querySelector('[data-resize-handle]')!;
    update({ selectedNodeIds: ['a', 'b'] });
    const before = undoSize();
    fireEvent.mouseDown(corner, { clientX: 0, clientY: 0, button: 0 });
    fireEvent.mouseMove(window, { clientX: by[0] / 2, clientY: by[1] / 2 });
    // a press while resizing does nothing
    fireEvent.mouseDown(card('a'), { clientX: 10, clientY: 10, button: 0 });
    fireEvent.mouseMove(window, { clientX: by[0], clientY: by[1] });
    fireEvent.mouseUp(window, { clientX: by[0], clientY: by[1] });
    const resized = byId('a');
    expect({ width: resized.width, height: resized.height, x: resized.x, y: resized.y }).toEqual(frame);
    expect([byId('b').x, byId('b').y]).toEqual([600, 100]);
    expect(undoSize()).toBe(before);
  });
});

describe('a connection from a handle', () => {
  async function press() {
    await mountStage([a, b]);
    update({ selectedNodeIds: ['a'] });
    fireEvent.mouseDown(handle('right'), { clientX: 260, clientY: 100, button: 0 });
    expect(stateNow().pendingConnection).toMatchObject({ source: 'a', sourceHandle: 'right', startX: 260 });
  }

  it('released over another card connects once, however often it is repeated', async () => {
    await press();
    fireEvent.mouseMove(card('b'), { clientX: 600, clientY: 100 });
    expect(stateNow().connectionTargetId).toBe('b');
    fireEvent.mouseUp(card('b'), { clientX: 600, clientY: 100, button: 0 });
    fireEvent.mouseDown(handle('right'), { clientX: 260, clientY: 100, button: 0 });
    fireEvent.mouseUp(card('b'), { clientX: 600, clientY: 100, button: 0 });
    expect(edgesNow().map((edge) => [edge.source, edge.target])).toEqual([['a', 'b']]);
    expect(stateNow().pendingConnection).toBeNull();
  });

  it('from the left handle the other card feeds this one', async () => {
    await press();
    fireEvent.mouseUp(card('a'), { clientX: 100, clientY: 100, button: 0 });
    fireEvent.mouseDown(handle('left'), { clientX: -60, clientY: 100, button: 0 });
    fireEvent.mouseUp(card('b'), { clientX: 600, clientY: 100, button: 0 });
    expect(edgesNow().map((edge) => [edge.source, edge.target])).toEqual([['b', 'a']]);
  });

  it.each([
    ['released over its own card', () => fireEvent.mouseUp(card('a'), { clientX: 100, clientY: 100, button: 0 })],
    ['Escape', () => fireEvent.keyDown(document, { key: 'Escape' })],
    ['the window losing focus', () => fireEvent.blur(window)],
    ['a pointer cancel', () => fireEvent.pointerCancel(document)],
  ])('%s drops it without change', async (_name, end) => {
    await press();
    end();
    fireEvent.mouseUp(card('b'), { clientX: 600, clientY: 100, button: 0 });
    expect(edgesNow()).toEqual([]);
    expect(stateNow().pendingConnection).toBeNull();
    expect(stateNow().connectMenu).toBeNull();
  });

  it('released over empty canvas opens the connect menu at that point', async () => {
    await press();
    const pan = api().document.refs.pan.current;
    fireEvent.mouseMove(document, { clientX: 700, clientY: 600 });
    fireEvent.mouseUp(document, { clientX: 700, clientY: 600, button: 0 });
    expect(stateNow().connectMenu).toMatchObject({
      isOpen: true,
      source: 'a',
      sourceHandle: 'right',
      x: 700 - pan.x,
      y: 600 - pan.y,
      startX: 260,
      startY: 100,
    });
    expect(edgesNow()).toEqual([]);
  });

  it('Ctrl+Z right after connecting takes back only the edge', async () => {
    await mountStage([a, b]);
    drag(card('a'), [100, 100], [[100, 300]]);
    fireEvent.mouseDown(handle('right'), { clientX: 260, clientY: 300, button: 0 });
    fireEvent.mouseUp(card('b'), { clientX: 600, clientY: 100, button: 0 });
    expect(edgesNow()).toHaveLength(1);
    fireEvent.keyDown(window, { key: 'z', code: 'KeyZ', ctrlKey: true });
    expect(edgesNow()).toEqual([]);
    expect(byId('a').y).toBe(300);
  });
});

describe('the batch connection of the selection toolbar', () => {
  const video = (id: string, x: number, extra: Partial<CanvasNode> = {}): CanvasNode => ({
    id,
    type: 'video',
    x,
    y: 100,
    ...extra,
  });

  it('connects every source it can and says why it skipped the one over capacity', async () => {
    // the target takes at most 3 videos and already has 2
    const nodes = [
      video('v1', 0),
      video('v2', 400),
      video('e1', 0, { y: 500 }),
      video('e2', 400, { y: 500 }),
      video('t', 900, { generationModelId: 'seedance-2.0-fast' }),
    ];
    const existing = ['e1', 'e2'].map((id) => ({ ...createEdge(id, 'right', 't'), id: `edge-${id}` }));
    await mountStage(nodes, existing);
    update({ selectedNodeIds: ['v1', 'v2'] });
    const before = undoSize();
    fireEvent.mouseDown(screen.getByTestId(TEST_IDS.multiSelectBatchConnect), { clientX: 200, clientY: 20 });
    fireEvent.mouseMove(card('t'), { clientX: 900, clientY: 100 });
    expect(stateNow().batchConnectionTargetId).toBe('t');
    fireEvent.mouseUp(card('t'), { clientX: 900, clientY: 100 });
    stepFrame();
    expect(edgesNow().map((edge) => edge.source)).toEqual(['e1', 'e2', 'v1']);
    expect(api().toastMessage).toBe('多参最多支持 3 个视频。');
    expect(stateNow().selectedNodeIds).toEqual(['t']);
    expect(undoSize() - before).toBe(1);
  });
});
