import { renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { CanvasNode } from '../../canvas/model';
import { useViewCulling, type ViewCullingArgs } from './useViewCulling';

const grid = (count: number): CanvasNode[] =>
  Array.from(
    { length: count },
    (_, index) =>
      ({ id: `n${index}`, type: 'image', x: (index % 50) * 400, y: Math.floor(index / 50) * 400 }) as CanvasNode,
  );
const alwaysDrawn = { selected: [], boxSelected: [], openNotes: new Set<string>() };
const view = (x: number, y: number) => ({ pan: { x, y }, zoom: 1, width: 1000, height: 600 });

describe('the stage side of the culling', () => {
  it('reads no card record on a view step, yet hides and shows the slots for the new view and follows a moved card', () => {
    const nodes = grid(2_000);
    // every pass over the list goes through its iterator
    const passes = vi.fn(Array.prototype[Symbol.iterator]);
    Object.defineProperty(nodes, Symbol.iterator, { value: passes });
    const getNodeWidth = vi.fn(() => 300);
    const getNodeHeight = vi.fn(() => 200);
    const { result, rerender } = renderHook((args: ViewCullingArgs) => useViewCulling(args), {
      initialProps: { nodes, view: view(0, 0), alwaysDrawn, getNodeWidth, getNodeHeight },
    });
    const slots = new Map(nodes.map((node) => [node.id, document.createElement('div')]));
    for (const [id, slot] of slots) result.current.register(id, slot);
    const shown = (id: string) => slots.get(id)!.style.display !== 'none';
    expect([shown('n0'), shown('n49')]).toEqual([true, false]);

    passes.mockClear();
    getNodeWidth.mockClear();
    // a pan to the far end of the first row: the same node list, a new view
    rerender({ nodes, view: view(-19_000, 0), alwaysDrawn, getNodeWidth, getNodeHeight });
    expect({ passes: passes.mock.calls.length, sized: getNodeWidth.mock.calls.length }).toEqual({
      passes: 0,
      sized: 0,
    });
    expect([shown('n0'), shown('n49')]).toEqual([false, true]);

    // a new node list files the changed record: the first card moved into the view
    const moved = nodes.map((node) => (node.id === 'n0' ? { ...node, x: 19_400 } : node));
    rerender({ nodes: moved, view: view(-19_000, 0), alwaysDrawn, getNodeWidth, getNodeHeight });
    expect(shown('n0')).toBe(true);
  });
});
