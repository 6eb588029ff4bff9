import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { normalizeProjectSnapshot, type ProjectSnapshot } from './snapshot';
import { compactSnapshotText, storedSnapshotText } from './snapshotText';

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
});
