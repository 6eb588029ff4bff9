import { fireEvent } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { TEST_IDS } from '../../foundation/testIds';
import { createEdge } from '../../canvas/factories';
import type { CanvasNode } from '../../canvas/model';
import {
  api,
  card,
  drag,
  installPointerTestEnvironment,
  mountStage,
  nodesNow,
  removePointerTestEnvironment,
  stateNow,
  stepFrame,
  textNode,
  update,
} from './testing/mountedStage';

// each test mounts a whole workspace root, which is slow to start on a loaded machine
vi.setConfig({ testTimeout: 20_000 });
beforeEach(installPointerTestEnvironment);
afterEach(removePointerTestEnvironment);

// default text cards are 320 × 180: a spans x -60..260, b 264..584, c 940..1260, all y 10..190
const a = textNode('a', 100, 100);
const b = textNode('b', 424, 100);
const c = textNode('c', 1100, 100);
const bToC = { ...createEdge('b', 'right', 'c'), id: 'edge-bc' };
const grouped = (extra: Partial<CanvasNode> = {}) => [
  { ...a, groupId: 'g', ...extra },
  { ...b, groupId: 'g', ...extra },
];
const positions = () => nodesNow().map((node) => [node.id, node.x, node.y]);

describe('presses on the stage', () => {
  it.each([
    {
      name: '4 px of travel is a click that clears the selection',
      path: [[204, 400]] as [number, number][],
      from: [200, 400] as [number, number],
      selected: [],
      frame: false,
    },
    {
      name: 'a 6 px marquee over two nodes selects both and shows the frame',
      from: [258, 100] as [number, number],
      path: [[264, 100]] as [number, number][],
      selected: ['a', 'b'],
      frame: true,
    },
    {
      name: 'a marquee over one node selects it and removes the earlier frame',
      from: [200, 100] as [number, number],
      path: [[206, 100]] as [number, number][],
      selected: ['a'],
      frame: false,
    },
    {
      name: 'a marquee over nothing clears the selection',
      from: [400, 400] as [number, number],
      path: [[406, 400]] as [number, number][],
      selected: [],
      frame: false,
    },
    {
      name: 'a marquee over a node and an edge selects only the node',
      from: [500, 95] as [number, number],
      path: [[700, 105]] as [number, number][],
      selected: ['b'],
      frame: false,
    },
  ])('$name', async ({ from, path, selected, frame }) => {
    const stage = await mountStage([a, b, c], [bToC]);
    update({ selectedNodeIds: ['a', 'c'], boxSelectedNodeIds: ['a', 'c'] });
    drag(stage, from, path);
    expect(stateNow().selectedNodeIds).toEqual(selected);
    expect(stateNow().boxSelectedEdgeIds.size).toBe(0);
    expect(stateNow().marquee).toBeNull();
    expect(document.querySelector(`[data-testid="${TEST_IDS.canvasSelectionFrame}"]`) !== null).toBe(frame);
  });

  it('a marquee over an edge alone selects the edge; the marquee is drawn while it runs', async () => {
    const stage = await mountStage([a, b, c], [bToC]);
    fireEvent.mouseDown(stage, { clientX: 700, clientY: 95, button: 0 });
    fireEvent.mouseMove(document, { clientX: 800, clientY: 105 });
    expect(stateNow().marquee).toBeNull(); // moves wait for the frame
    stepFrame();
    expect(stateNow().marquee).toEqual({ startX: 700, startY: 95, endX: 800, endY: 105 });
    fireEvent.mouseUp(document, { clientX: 800, clientY: 105 });
    expect([...stateNow().boxSelectedEdgeIds]).toEqual(['edge-bc']);
    expect(stateNow().selectedNodeIds).toEqual([]);
  });

  it.each([
    ['10 units outside the members drags the whole group', -70, true],
    ['20 units outside starts a marquee', -80, false],
  ])('%s', async (_name, x, dragsGroup) => {
    const stage = await mountStage(grouped());
    drag(stage, [x, 100], [[x + 10, 150]]);
    if (dragsGroup) {
      expect(positions()).toEqual([
        ['a', 110, 150],
        ['b', 434, 150],
      ]);
      expect(stateNow().selectedNodeIds).toEqual(['a', 'b']);
    } else {
      expect(positions()).toEqual([
        ['a', 100, 100],
        ['b', 424, 100],
      ]);
      // the marquee from -80 to -70 stops short of a's left side at -60
      expect(stateNow().selectedNodeIds).toEqual([]);
    }
  });

  it('inside the edited group, empty space drags the group and a member drags alone', async () => {
    const stage = await mountStage(grouped());
    update({ editingGroupId: 'g', selectedNodeIds: ['a', 'b'] });
    drag(stage, [262, 100], [[262, 140]]);
    expect(positions()).toEqual([
      ['a', 100, 140],
      ['b', 424, 140],
    ]);
    drag(card('a'), [100, 140], [[100, 200]]);
    // a's right side snaps onto b's left side, 4 units away
    expect(positions()).toEqual([
      ['a', 104, 200],
      ['b', 424, 140],
    ]);
  });

  it('a press on a member of a group that is not edited drags the group; a double click enters it', async () => {
    await mountStage([...grouped(), c]);
    drag(card('b'), [424, 100], [[444, 100]]);
    expect(positions()).toEqual([
      ['a', 120, 100],
      ['b', 444, 100],
      ['c', 1100, 100],
    ]);
    for (let press = 0; press < 2; press++) {
      expect(stateNow().editingGroupId).toBeNull();
      fireEvent.mouseDown(card('b'), { clientX: 444, clientY: 100, button: 0 });
      fireEvent.mouseUp(document, { clientX: 444, clientY: 100 });
    }
    expect(stateNow().editingGroupId).toBe('g');
    expect(stateNow().selectedNodeIds).toEqual(['a', 'b']);
  });

  it('a press on a node of a multi-selection drags the selection, snapped to a neighbour', async () => {
    // c sits 3 units lower than a and b would land: the selection snaps onto its top line
    await mountStage([a, b, textNode('c', 1100, 303)]);
    update({ selectedNodeIds: ['a', 'b'] });
    drag(card('a'), [100, 100], [[100, 300]]);
    expect(positions()).toEqual([
      ['a', 100, 303],
      ['b', 424, 303],
      ['c', 1100, 303],
    ]);
    expect(stateNow().selectedNodeIds).toEqual(['a', 'b']);
    expect(api().stage.view.alignmentGuides).toEqual({});
  });

  it('a middle-button drag pans without touching the selection', async () => {
    const stage = await mountStage([a, b]);
    update({ selectedNodeIds: ['a'] });
    const before = api().document.refs.pan.current;
    drag(stage, [500, 500], [[520, 530]], { button: 1 });
    const after = api().document.refs.pan.current;
    expect([after.x - before.x, after.y - before.y]).toEqual([20, 30]);
    expect(stateNow().selectedNodeIds).toEqual(['a']);
  });

  it('a Space drag pans and selects nothing', async () => {
    const stage = await mountStage([a, b]);
    fireEvent.keyDown(window, { key: ' ', code: 'Space' });
    const before = api().document.refs.pan.current;
    drag(stage, [600, 600], [[500, 500]]);
    fireEvent.keyUp(window, { key: ' ', code: 'Space' });
    const after = api().document.refs.pan.current;
    expect([after.x - before.x, after.y - before.y]).toEqual([-100, -100]);
    expect(stateNow().selectedNodeIds).toEqual([]);
  });

  it('a double click 100 px from the right edge opens the add menu 332 px from it', async () => {
    const stage = await mountStage([a]);
    update({ selectedNodeIds: ['a'] });
    fireEvent.doubleClick(stage, { clientX: 900, clientY: 100 });
    expect(stateNow()).toMatchObject({ isAddNodeMenuOpen: true, selectedNodeIds: [] });
    expect(1000 - stateNow().addNodeMenuPoint!.x).toBe(332);
    expect(stateNow().addNodeMenuPoint!.y).toBe(100);
  });

  it('the click that ends a group drag is swallowed; the next marquee selects normally', async () => {
    const stage = await mountStage([...grouped(), c]);
    drag(stage, [-70, 100], [[-70, 200]]);
    expect(stateNow().selectedNodeIds).toEqual(['a', 'b']);
    drag(stage, [1000, 150], [[1080, 160]]);
    expect(stateNow().selectedNodeIds).toEqual(['c']);
  });

  it('a press inside the prompt bar does not clear the selection', async () => {
    const stage = await mountStage([a]);
    update({ selectedNodeIds: ['a'] });
    const bar = document.createElement('div');
    bar.setAttribute('data-prompt-bar', 'true');
    stage.append(bar);
    fireEvent.mouseDown(stage, { clientX: 500, clientY: 500, button: 0 });
    fireEvent.mouseUp(bar, { clientX: 500, clientY: 500 });
    expect(stateNow().selectedNodeIds).toEqual(['a']);
  });

  it('losing focus mid-marquee drops it and removes the listeners', async () => {
    const stage = await mountStage([a, b]);
    fireEvent.mouseDown(stage, { clientX: 300, clientY: 400, button: 0 });
    fireEvent.mouseMove(document, { clientX: 400, clientY: 500 });
    stepFrame();
    expect(stateNow().marquee).not.toBeNull();
    fireEvent.blur(window);
    expect(stateNow().marquee).toBeNull();
    fireEvent.mouseMove(document, { clientX: 200, clientY: 100 });
    stepFrame();
    fireEvent.mouseUp(document, { clientX: 200, clientY: 100 });
    expect(stateNow().marquee).toBeNull();
    expect(stateNow().selectedNodeIds).toEqual([]);
  });
});
