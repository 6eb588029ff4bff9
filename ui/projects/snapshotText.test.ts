import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { normalizeProjectSnapshot, type ProjectSnapshot } from './snapshot';
import {
  compactSnapshotText,
  sameCompactSnapshotText,
  sameStoredSnapshotText,
  storedSnapshotText,
} from './snapshotText';

const expectSameBytes = (snapshot: ProjectSnapshot) => {
  expect(compactSnapshotText(snapshot)).toBe(JSON.stringify(snapshot));
  expect(storedSnapshotText(snapshot)).toBe(JSON.stringify(snapshot, null, 2));
};

// members of every JSON kind, texts with line feeds, quotes and non-BMP characters, keys that
// JSON orders first (integer-like) and members JSON leaves out (undefined)
const member = fc.oneof(
  fc.jsonValue(),
  fc.constantFrom('line\nfeed', 'tab\t"quote"\\', '中文 🎬', undefined, [], {}, [[]], [{}], { 2: 'b', 1: 'a' }),
);
const recordOf = fc.dictionary(fc.constantFrom('id', 'type', 'x', 'content', '10', '2', 'nested'), member);

describe('snapshot texts', () => {
  it('are the bytes of JSON.stringify, compact and with two spaces, for any records', () => {
    fc.assert(
      fc.property(
        fc.record(
          {
            nodes: fc.array(fc.oneof(recordOf, member)),
            edges: fc.array(recordOf),
            modelPreferences: member,
            historyItems: fc.array(member),
            viewport: member,
          },
          { requiredKeys: [] },
        ),
        (raw) => expectSameBytes(raw as unknown as ProjectSnapshot),
      ),
      { numRuns: 300 },
    );
  });

  it.each<[string, unknown]>([
    ['an empty snapshot', {}],
    ['empty arrays', { nodes: [], edges: [], historyItems: [] }],
    // eslint-disable-next-line no-sparse-arrays
    ['a hole and undefined elements', { nodes: [, undefined, null, { id: 'a' }] }],
    ['a record with toJSON', { nodes: [{ id: 'a', at: new Date(0) }], viewport: { toJSON: () => 'v' } }],
  ])('match JSON.stringify for %s', (_, raw) => expectSameBytes(raw as ProjectSnapshot));

  it('follow a record replaced by the canvas and keep the others', () => {
    const first = normalizeProjectSnapshot({
      nodes: [
        { id: 'a', type: 'text', x: 0, y: 0, content: 'one' },
        { id: 'b', type: 'text', x: 1, y: 0, content: 'two' },
      ],
    });
    expectSameBytes(first);
    const edited = normalizeProjectSnapshot({
      ...first,
      nodes: [first.nodes[0], { ...first.nodes[1], content: 'three' }],
    });
    expectSameBytes(edited);
    expect(storedSnapshotText(edited)).toContain('"content": "three"');
    expect(storedSnapshotText(first)).toContain('"content": "two"');
  });

  // The canvas's own edits: each step makes a new snapshot that keeps the records it did not touch.
  type Step = (nodes: object[]) => object[];
  const cards = (count: number, label: string) =>
    Array.from({ length: count }, (_, index) => ({ id: `n${index}`, type: 'text', x: index * 10, content: label }));
  const steps: Array<[string, Step]> = [
    ['the same records again', (nodes) => nodes.slice()],
    [
      'one card typed into',
      (nodes) => nodes.map((node, index) => (index === 3 ? { ...node, content: 'longer' } : node)),
    ],
    [
      'one card moved by the same width',
      (nodes) => nodes.map((node, index) => (index === 3 ? { ...node, x: 31 } : node)),
    ],
    ['a card moved and moved back', (nodes) => nodes.map((node, index) => (index === 3 ? { ...node, x: 30 } : node))],
    ['a card added in front', (nodes) => [{ id: 'new', type: 'text', x: 0, content: 'x' }, ...nodes]],
    ['the first card removed', (nodes) => nodes.slice(1)],
    ['every record new with the same texts', (nodes) => nodes.map((node) => ({ ...node }))],
    ['every record new with texts of the same length', (nodes) => nodes.map((node) => ({ ...node, type: 'tExt' }))],
    ['the same again after that', (nodes) => nodes.slice()],
  ];

  it('keep the bytes and tell equal texts through a run of edits', () => {
    let previous = normalizeProjectSnapshot({
      nodes: cards(12, 'one'),
      edges: [{ id: 'e', source: 'n0', target: 'n1' }],
    });
    expectSameBytes(previous);
    for (const [name, step] of steps) {
      const next = normalizeProjectSnapshot({ ...previous, nodes: step(previous.nodes as object[]) });
      expectSameBytes(next);
      const compactEqual = JSON.stringify(previous) === JSON.stringify(next);
      const storedEqual = JSON.stringify(previous, null, 2) === JSON.stringify(next, null, 2);
      expect([name, sameCompactSnapshotText(previous, next)]).toEqual([name, compactEqual]);
      expect([name, sameStoredSnapshotText(next, previous)]).toEqual([name, storedEqual]);
      previous = next;
    }
  });

  it('tell equal texts of snapshots that share records, for any records', () => {
    const record = fc.dictionary(fc.constantFrom('id', 'x', 'content'), member);
    fc.assert(
      fc.property(
        fc.array(record, { maxLength: 8 }),
        fc.array(fc.tuple(fc.nat(), fc.option(record)), { maxLength: 4 }),
        member,
        (records, edits, viewport) => {
          // serialised whole when opened, then record by record once its records come back
          expectSameBytes({ nodes: records, viewport } as unknown as ProjectSnapshot);
          const first = { nodes: records.slice(), viewport } as unknown as ProjectSnapshot;
          const nodes: unknown[] = records.slice();
          // an edit replaces a record, or puts one in again as a copy
          for (const [at, replacement] of edits) {
            if (nodes.length > 0) nodes[at % nodes.length] = replacement ?? { ...(nodes[at % nodes.length] as object) };
          }
          const second = { nodes, viewport } as unknown as ProjectSnapshot;
          expectSameBytes(second);
          expect(sameCompactSnapshotText(first, second)).toBe(JSON.stringify(first) === JSON.stringify(second));
          expect(sameStoredSnapshotText(first, second)).toBe(
            JSON.stringify(first, null, 2) === JSON.stringify(second, null, 2),
          );
        },
      ),
      { numRuns: 300 },
    );
  });
});
