// Hit tests and snapping over 1,000 and 10,000 nodes: time per call, and how the cost per node
// grows from the small canvas to the large one (near 1 means linear).
import { it } from 'vitest';
import { stageBox, stagePoint } from '../ui/canvas/geometry/space';
import { hitTestEdgesInBox, hitTestNodesInBox } from '../ui/canvas/geometry/hitTest';
import { snapThresholds, snapToAlignmentGuides, type AlignmentGuides } from '../ui/canvas/geometry/snapping';
import type { CanvasEdge, CanvasNode } from '../ui/canvas/model';
import { nodeSizeFunctions } from '../ui/canvas/nodeSize';

const SIZES = [1_000, 10_000] as const;
/** Each measurement repeats its call for at least this long. */
const MEASURE_MS = 400;

const { getNodeWidth, getNodeHeight } = nodeSizeFunctions(1);

/** A deterministic canvas: nodes on a jittered grid, each connected to its successor. */
function makeCanvas(count: number): { nodes: CanvasNode[]; edges: CanvasEdge[] } {
  let seed = 12345;
  const random = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31;
  const columns = Math.ceil(Math.sqrt(count));
  const nodes: CanvasNode[] = Array.from({ length: count }, (_, index) => ({
    id: `n${index}`,
    type: 'image',
    x: (index % columns) * 400 + random() * 40,
    y: Math.floor(index / columns) * 260 + random() * 40,
    width: 200 + Math.round(random() * 200),
    height: 120 + Math.round(random() * 120),
  }));
  const edges: CanvasEdge[] = nodes.slice(1).map((node, index) => ({
    id: `e${index}`,
    source: nodes[index].id,
    target: node.id,
    sourceHandle: 'right',
    targetHandle: 'left',
  }));
  return { nodes, edges };
}

/** A marquee over the top-left third of the canvas on each axis at zoom 0.5, so both sizes hit alike. */
function marqueeOverAThird(nodes: CanvasNode[]) {
  const right = Math.max(...nodes.map((node) => node.x));
  const bottom = Math.max(...nodes.map((node) => node.y));
  return stageBox(0, 0, (right / 3) * 0.5, (bottom / 3) * 0.5);
}

function microsecondsPerCall(call: () => unknown): number {
  for (let warm = 0; warm < 5; warm++) call();
  let calls = 0;
  const start = performance.now();
  let elapsed = 0;
  while (elapsed < MEASURE_MS) {
    call();
    calls++;
    elapsed = performance.now() - start;
  }
  return (elapsed * 1000) / calls;
}

const cases: Record<string, (canvas: ReturnType<typeof makeCanvas>) => () => unknown> = {
  hitTestNodesInBox: ({ nodes }) => {
    const box = marqueeOverAThird(nodes);
    return () => hitTestNodesInBox({ nodes, box, pan: stagePoint(0, 0), scale: 0.5, getNodeWidth, getNodeHeight });
  },
  hitTestEdgesInBox: ({ nodes, edges }) => {
    const box = marqueeOverAThird(nodes);
    return () => hitTestEdgesInBox({ edges, nodes, box, pan: stagePoint(0, 0), scale: 0.5, getNodeWidth });
  },
  'snapToAlignmentGuides (one node)': ({ nodes }) => {
    const { threshold, releaseThreshold } = snapThresholds(1);
    let lockedGuides: AlignmentGuides = {};
    const moving = [nodes[Math.floor(nodes.length / 2)].id];
    return () => {
      const result = snapToAlignmentGuides({
        nodes,
        movingIds: moving,
        dx: 13,
        dy: 7,
        threshold,
        releaseThreshold,
        lockedGuides,
        getNodeWidth,
        getNodeHeight,
      });
      lockedGuides = result.guides;
      return result;
    };
  },
  'snapToAlignmentGuides (10 % of the nodes)': ({ nodes }) => {
    const { threshold } = snapThresholds(1);
    const moving = nodes.filter((_, index) => index % 10 === 0).map((node) => node.id);
    return () =>
      snapToAlignmentGuides({ nodes, movingIds: moving, dx: 13, dy: 7, threshold, getNodeWidth, getNodeHeight });
  },
};

it('canvas geometry', () => {
  const canvases = SIZES.map((size) => makeCanvas(size));
  const rows: string[] = [];
  for (const [name, prepare] of Object.entries(cases)) {
    const perCall = canvases.map((canvas) => microsecondsPerCall(prepare(canvas)));
    const perNode = perCall.map((micros, index) => (micros * 1000) / SIZES[index]);
    rows.push(
      `${name.padEnd(44)} ${SIZES.map((size, index) => `${size}: ${perCall[index].toFixed(1)} µs/call (${perNode[index].toFixed(1)} ns/node)`).join('  ')}  per-node ratio ${(perNode[1] / perNode[0]).toFixed(2)}`,
    );
  }
  console.log(`\n${rows.join('\n')}\n`);
});
