import { describe, expect, it } from 'vitest';
import type { CanvasNode } from '../model';
import { colorNodes, groupNodes, groupOf, renameGroup, ungroupMembers, UNGROUP_FIELDS } from './grouping';
import { rateNodes, toggleDiscarded } from './reviewMarks';

const node = (id: string, extra: Partial<CanvasNode> = {}): CanvasNode => ({ id, type: 'text', x: 0, y: 0, ...extra });
const grouped = () => [
  node('a', { groupId: 'g', groupName: 'Shots', groupColor: '#333333' }),
  node('b', { groupId: 'g', groupName: 'Shots', groupColor: '#333333' }),
  node('c', { groupId: 'other', groupName: 'Else' }),
];

describe('grouping', () => {
  it('gives the selected nodes one new 7-character group id and keeps their names and tints', () => {
    const nodes = [node('a', { groupColor: '#123456' }), node('b'), node('c'), node('d')];
    const result = groupNodes(nodes, ['a', 'b', 'c']);
    const ids = new Set(result.slice(0, 3).map((each) => each.groupId));
    expect(ids.size).toBe(1);
    expect([...ids][0]).toMatch(/^[0-9a-z]{7}$/);
    expect(result[0].groupColor).toBe('#123456');
    expect(result[3]).toBe(nodes[3]);
    expect(groupNodes(nodes, ['a'])).toBe(nodes);
  });

  it.each([
    ['the key', UNGROUP_FIELDS.byKey, '#333333'],
    ['the frame button', UNGROUP_FIELDS.byFrame, '#333333'],
    ['the toolbar', UNGROUP_FIELDS.byToolbar, undefined],
  ])('ungrouping by %s clears its own fields on every member only', (_name, fields, color) => {
    const nodes = grouped();
    const result = ungroupMembers(nodes, groupOf(nodes, 'b'), fields);
    for (const member of result.slice(0, 2)) {
      expect(member).not.toHaveProperty('groupId');
      expect(member).not.toHaveProperty('groupName');
      expect(member.groupColor).toBe(color);
    }
    expect(result[2]).toBe(nodes[2]);
  });

  it('a node without a group ungroups nothing', () => {
    const nodes = [node('a')];
    expect(ungroupMembers(nodes, groupOf(nodes, 'a'), UNGROUP_FIELDS.byKey)).toBe(nodes);
  });

  it('renames every member and colours the selected nodes', () => {
    expect(renameGroup(grouped(), 'g', 'Scene 2').map((each) => each.groupName)).toEqual([
      'Scene 2',
      'Scene 2',
      'Else',
    ]);
    expect(colorNodes(grouped(), ['a', 'c'], '#ffcc00').map((each) => each.groupColor)).toEqual([
      '#ffcc00',
      '#333333',
      '#ffcc00',
    ]);
  });
});

describe('review marks', () => {
  it('rates the selected nodes and 0 removes the rating', () => {
    const rated = rateNodes([node('a'), node('b'), node('c')], ['a', 'b'], 3);
    expect(rated.map((each) => each.rating)).toEqual([3, 3, undefined]);
    expect(rateNodes(rated, ['a', 'b'], 0).every((each) => !('rating' in each))).toBe(true);
  });

  it('marks all when any is kept, and restores when all are discarded', () => {
    const first = toggleDiscarded([node('a', { isDiscarded: true }), node('b')], ['a', 'b']);
    expect(first.restored).toBe(false);
    expect(first.nodes.map((each) => each.isDiscarded)).toEqual([true, true]);
    const second = toggleDiscarded(first.nodes, ['a', 'b']);
    expect(second.restored).toBe(true);
    expect(second.nodes.every((each) => !('isDiscarded' in each))).toBe(true);
  });
});
