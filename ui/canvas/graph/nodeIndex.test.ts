import { afterEach, describe, expect, it, vi } from 'vitest';
import { buildGenerationInput } from '../../ai/generationInput';
import { upstreamMediaKinds } from '../../node-card/plan/models';
import { connectedSourceIds, upstreamReferences } from '../../node-card/promptSegments';
import { downstreamTrustedModels } from '../../node-card/trustedAssetRules';
import type { CanvasEdge, CanvasNode } from '../model';

const NODES = 40;
const nodes: CanvasNode[] = Array.from({ length: NODES }, (_, index) => ({
  id: `n${index}`,
  type: index % 2 ? 'image' : 'video',
  x: index * 10,
  y: 0,
  content: index % 2 ? `assets/images/p${index}.png` : '',
}));
const edges: CanvasEdge[] = [{ id: 'e1', source: 'n1', target: 'n0', sourceHandle: 'right', targetHandle: 'left' }];

/** Counts the lookup tables (maps and sets) made over the whole node list while `read` runs. */
function tablesOfTheWholeList(read: () => void): number {
  let tables = 0;
  const OriginalMap = Map;
  const OriginalSet = Set;
  class CountingMap<K, V> extends OriginalMap<K, V> {
    constructor(entries?: Iterable<readonly [K, V]> | null) {
      super(entries);
      if (this.size >= NODES) tables += 1;
    }
  }
  class CountingSet<T> extends OriginalSet<T> {
    constructor(values?: Iterable<T> | null) {
      super(values);
      if (this.size >= NODES) tables += 1;
    }
  }
  vi.stubGlobal('Map', CountingMap);
  vi.stubGlobal('Set', CountingSet);
  try {
    read();
  } finally {
    vi.unstubAllGlobals();
  }
  return tables;
}

afterEach(() => vi.unstubAllGlobals());

describe('what every card reads from the node list', () => {
  it.each([
    ['its upstream references', (node: CanvasNode) => upstreamReferences(node.id, nodes, edges, String)],
    ['its connected sources', (node: CanvasNode) => connectedSourceIds(node.id, nodes, edges)],
    ['its upstream media kinds', (node: CanvasNode) => upstreamMediaKinds(node.id, nodes, edges)],
    ['the trusted models it feeds', (node: CanvasNode) => downstreamTrustedModels(node.id, nodes, edges)],
    [
      'its request document',
      (node: CanvasNode) => buildGenerationInput({ node, nodes, edges, requestModel: 'm', mode: 'text' }),
    ],
  ])('%s: one lookup table per list, not one per card', (_what, read) => {
    const tables = tablesOfTheWholeList(() => {
      for (const node of nodes) read(node);
    });
    expect(tables).toBeLessThanOrEqual(1);
    // and the table answers as before
    expect(connectedSourceIds('n0', nodes, edges)).toEqual(['n1']);
    expect(upstreamReferences('n0', nodes, edges, String).map((reference) => reference.id)).toEqual(['n1']);
  });
});
