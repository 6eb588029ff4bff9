import { act, renderHook } from '@testing-library/react';
import type { MouseEvent as ReactMouseEvent } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { stagePoint } from '../../canvas/geometry';
import type { CanvasEdge, CanvasNode } from '../../canvas/model';
import { createInteractionState, type CanvasInteractionState } from '../../canvas/interactionState';
import { useBatchConnectDrag } from './useBatchConnectDrag';

const nodes: CanvasNode[] = ['a', 'b', 't'].map((id, index) => ({ id, type: 'text', x: index * 400, y: 0 }));

function setup() {
  const interaction = { current: { ...createInteractionState(), selectedNodeIds: ['a', 'b'] } };
  const edges = { current: [] as CanvasEdge[] };
  const deps = {
    nodesRef: { current: nodes },
    edgesRef: edges,
    panRef: { current: stagePoint(100, 0) },
    zoomRef: { current: 2 },
    interactionRef: interaction,
    updateInteraction: (update: (state: CanvasInteractionState) => CanvasInteractionState) => {
      interaction.current = update(interaction.current);
    },
    pushUndoSnapshot: vi.fn(),
    addEdgeIfAllowed: (list: CanvasEdge[], edge: CanvasEdge) => [...list, edge],
    setEdgesAndPersist: vi.fn((next: CanvasEdge[]) => {
      edges.current = next;
    }),
    armClickFlag: vi.fn(),
  };
  const { result } = renderHook(() => useBatchConnectDrag(deps));
  const press = () =>
    act(() =>
      result.current({ preventDefault() {}, stopPropagation() {} } as unknown as ReactMouseEvent<HTMLElement>, {
        left: 200,
        top: 50,
        width: 1000,
        height: 600,
      }),
    );
  return { deps, interaction, press };
}

function card(id: string): HTMLElement {
  const element = document.createElement('div');
  element.setAttribute('data-node-id', id);
  const inner = document.createElement('span');
  element.append(inner);
  document.body.append(element);
  return inner;
}

const dispatch = (target: EventTarget, type: string, clientX: number, clientY: number) =>
  act(() => {
    target.dispatchEvent(new MouseEvent(type, { bubbles: true, clientX, clientY }));
  });

afterEach(() => document.body.replaceChildren());

describe('batch-connect drag', () => {
  it('a release over one of the sources adds nothing and leaves no preview', () => {
    const { deps, interaction, press } = setup();
    press();
    const source = card('b');
    dispatch(source, 'mousemove', 500, 100);
    expect(interaction.current.batchConnection).toEqual({ sourceIds: ['a', 'b'], endX: 500, endY: 100 });
    expect(interaction.current.batchConnectionTargetId).toBeNull();
    dispatch(source, 'mouseup', 500, 100);
    expect(interaction.current.batchConnection).toBeNull();
    expect(deps.pushUndoSnapshot).not.toHaveBeenCalled();
    expect(deps.setEdgesAndPersist).not.toHaveBeenCalled();
  });

  it('a release over another card connects every source to it and selects it', () => {
    const { deps, interaction, press } = setup();
    press();
    const target = card('t');
    dispatch(target, 'mousemove', 900, 100);
    expect(interaction.current.batchConnectionTargetId).toBe('t');
    dispatch(target, 'mouseup', 900, 100);
    expect(deps.edgesRef.current.map((edge) => [edge.source, edge.target])).toEqual([
      ['a', 't'],
      ['b', 't'],
    ]);
    expect(interaction.current).toMatchObject({ selectedNodeIds: ['t'], batchConnection: null });
  });

  it('a release on empty canvas opens the menu at the point mapped through the stage box', () => {
    const { deps, interaction, press } = setup();
    press();
    dispatch(window, 'mousemove', 500, 250);
    dispatch(window, 'mouseup', 500, 250);
    // stage point (300, 200), minus pan (100, 0), over zoom 2
    expect(interaction.current.connectMenu).toMatchObject({
      isOpen: true,
      x: 100,
      y: 100,
      source: 'a',
      sourceHandle: 'right',
      sourceIds: ['a', 'b'],
    });
    expect(interaction.current.batchConnection).not.toBeNull();
    expect(deps.armClickFlag).toHaveBeenCalledOnce();
  });
});
