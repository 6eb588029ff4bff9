import { afterEach, describe, expect, it } from 'vitest';
import { createManualClock, setClock } from '../foundation/clock';
import type { CanvasNode, CanvasNodeType } from './model';
import { nextAutoNodeName, normalizeNodeNames, shouldAutoRenameNode, toFileNameStem } from './names';

const july3 = new Date(2025, 6, 3, 23, 59);
const july4 = new Date(2025, 6, 4, 0, 1);
const node = (name: string | undefined, type: CanvasNodeType = 'video', id = name ?? 'unnamed'): CanvasNode => ({
  id,
  type,
  x: 0,
  y: 0,
  ...(name === undefined ? {} : { name }),
});

afterEach(() => setClock(null));

describe('nextAutoNodeName', () => {
  const nodes = [node('video 0703-2'), node('Image 0703-7', 'image'), node('0703-5'), node('video 0702-40')];

  it('counts past the largest serial of the day, whatever the type word', () => {
    expect(nextAutoNodeName(nodes, 'video', july3)).toBe('video 0703-8');
  });

  it('starts again at 1 on the next day', () => {
    expect(nextAutoNodeName(nodes, 'video', july4)).toBe('video 0704-1');
  });

  it('names a legacy avatar video as video and reads today from the clock', () => {
    setClock(createManualClock(july3.getTime()));
    expect(nextAutoNodeName([], 'avatar_video')).toBe('video 0703-1');
  });

  it('ignores serials too large to count on', () => {
    expect(nextAutoNodeName([node('video 0703-99999999999999999999')], 'video', july3)).toBe('video 0703-1');
  });
});

describe('shouldAutoRenameNode', () => {
  const forty = 'a'.repeat(40);
  it.each<[string, string | undefined, CanvasNodeType | 'group', boolean]>([
    ['an absent name', undefined, 'image', true],
    ['a blank name', '   ', 'image', true],
    ['a generic English name in any case', ' Video ', 'video', true],
    ['a generic Chinese name', '图片节点', 'image', true],
    ['"3D 节点"', '3D 节点', '3d', true],
    ['an automatic name', 'VIDEO 0612-3', 'video', false],
    ['a bare serial', '0612-3', 'video', false],
    ['a UUID', '3f2b8c1e-9d4a-4b6e-8f00-1234567890ab', 'image', true],
    ['a UUID file name', '3f2b8c1e-9d4a-4b6e-8f00-1234567890ab.png', 'image', true],
    ['a generator name', 'image_result-1719999999999.png', 'image', true],
    ['a generator name with a short number', 'image_result-1234567', 'image', false],
    ['a dated download name', '2024-7-ab12-20240703-123456.mp4', 'video', true],
    ['40 characters', forty, 'text', false],
    ['41 characters', `${forty}a`, 'text', true],
    ['40 Chinese characters', '猫'.repeat(40), 'text', false],
    ['a line break', 'two\nlines', 'text', true],
    ['a name of its own', 'Opening shot', 'video', false],
    ['a type that is not nameable', '', 'group', false],
    ['a legacy avatar video', 'video', 'avatar_video', true],
  ])('%s → %s', (_name, name, type, expected) => {
    expect(shouldAutoRenameNode(node(name, type as CanvasNodeType))).toBe(expected);
  });
});

describe('normalizeNodeNames', () => {
  it('returns the very same list when nothing needs a change', () => {
    const nodes = [node('video 0703-1'), node('Opening shot', 'image')];
    expect(normalizeNodeNames(nodes, july3)).toBe(nodes);
  });

  it('prefixes bare serials, renames generic names after the largest serial and keeps the rest', () => {
    const nodes = [
      node('0701-4', 'image', 'a'),
      node('', 'video', 'b'),
      node('Opening shot', 'video', 'c'),
      node('video 0703-5', 'video', 'd'),
      node('x'.repeat(41), 'text', 'e'),
    ];
    const result = normalizeNodeNames(nodes, july3);
    expect(result.map((item) => item.name)).toEqual([
      'image 0701-4',
      'video 0703-6',
      'Opening shot',
      'video 0703-5',
      'text 0703-7',
    ]);
    expect(result[2]).toBe(nodes[2]);
    expect(nodes[1].name).toBe('');
  });
});

describe('toFileNameStem', () => {
  it.each([
    ['a/b:c.png', 'a_b_c'],
    ['  spaced   out\tname.jpeg ', 'spaced out name'],
    ['archive.tar.gz', 'archive.tar'],
    ['keep.longextension', 'keep.longextension'],
    ['what?*<>|"\\', 'what_______'],
    ['trailing dots... ', 'trailing dots'],
    ['. . .', 'fallback'],
    ['', 'fallback'],
    ['x'.repeat(120), 'x'.repeat(96)],
  ])('%j → %j', (name, stem) => {
    expect(toFileNameStem(name, 'fallback')).toBe(stem);
  });
});
