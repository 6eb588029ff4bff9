import { describe, expect, it } from 'vitest';
import { stagePoint, worldPoint } from './geometry';
import type { CanvasNode } from './model';
import { doubleClickStep, groupHitAt, placeAddNodeMenu } from './pointerRules';

const stage = { width: 1000, height: 800 };
const size = () => 100;

describe('pointer rules', () => {
  it.each([
    ['inside the stage', stage, [100, 100], { x: 100, y: 100 }],
    ['near the right edge', stage, [900, 100], { x: 668, y: 100 }],
    ['near the bottom edge', stage, [100, 700], { x: 100, y: 512 }],
    ['on a stage smaller than the menu', { width: 200, height: 100 }, [10, 10], { x: 8, y: 8 }],
  ] as const)('places the add menu %s', (_name, size, [x, y], expected) => {
    expect(placeAddNodeMenu(stagePoint(x, y), size)).toEqual(expected);
  });

  it('a second press counts as a double click only when quick, close and without modifiers', () => {
    const first = doubleClickStep(null, {
      time: 0,
      x: 0,
      y: 0,
      shiftKey: false,
      ctrlKey: false,
      metaKey: false,
      altKey: false,
    });
    const press = (time: number, x: number, keys = {}) =>
      doubleClickStep(first.memory, {
        time,
        x,
        y: 0,
        shiftKey: false,
        ctrlKey: false,
        metaKey: false,
        altKey: false,
        ...keys,
      });
    expect(first.isDouble).toBe(false);
    expect(press(399, 9)).toEqual({ isDouble: true, memory: null });
    expect(press(400, 0).isDouble).toBe(false);
    expect(press(100, 10).isDouble).toBe(false);
    expect(press(100, 0, { altKey: true }).isDouble).toBe(false);
  });

  it('a group is found in order of first appearance; a nodeless id or a sizeless node does not break it', () => {
    const nodes: CanvasNode[] = [
      { id: 'a', type: 'text', x: 0, y: 0, groupId: 'g1' },
      { id: 'b', type: 'text', x: 300, y: 0, groupId: 'g2' },
      { id: 'broken', type: 'text', x: Number.NaN, y: 0, groupId: 'g2' },
    ];
    const at = (x: number, editingGroupId: string | null = null) =>
      groupHitAt({ nodes, point: worldPoint(x, 0), editingGroupId, getNodeWidth: size, getNodeHeight: size })
        ?.groupId ?? null;
    expect([at(-60), at(-70), at(360), at(150)]).toEqual(['g1', null, 'g2', null]);
    // in the edited group a member is not a group hit, its margin is
    expect([at(0, 'g1'), at(-60, 'g1')]).toEqual([null, 'g1']);
  });
});
