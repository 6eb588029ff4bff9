import { render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { stagePoint } from '../../canvas/geometry';
import type { CanvasNode } from '../../canvas/model';
import { nodeSizeFunctions } from '../../canvas/nodeSize';
import { BatchConnectPreview } from './ConnectionCurves';

const { getNodeWidth, getNodeHeight } = nodeSizeFunctions(1);
const nodes: CanvasNode[] = [
  { id: 'a', type: 'image', x: 0, y: 0 },
  { id: 't', type: 'image', x: 900, y: 0 },
];

describe('BatchConnectPreview', () => {
  it('ends at the pointer mapped through the stage box, wherever the stage sits', () => {
    const { container } = render(
      <svg>
        <BatchConnectPreview
          batchConnect={{ sourceIds: ['a', 'gone'], endX: 700, endY: 250 }}
          targetId="t"
          nodes={nodes}
          pan={stagePoint(100, 50)}
          scale={2}
          stageRect={{ left: 300, top: 100, width: 800, height: 600 }}
          getNodeWidth={getNodeWidth}
          getNodeHeight={getNodeHeight}
        />
      </svg>,
    );
    const paths = container.querySelectorAll('path');
    expect(paths).toHaveLength(1);
    // from a's right side (160, 0) to ((700 − 300 − 100) ÷ 2, (250 − 100 − 50) ÷ 2)
    expect(paths[0].getAttribute('d')).toMatch(/^M 160 0 C .* 150 50$/);
    expect(container.querySelector('rect')?.getAttribute('x')).toBe(String(900 - 160 - 4));
  });
});
