// @vitest-environment jsdom
// One keystroke in a card's prompt editor, from the input event to the committed redraw, with 30
// and with 300 cards on the canvas. The keystroke writes the node's prompt, which makes a new node
// list, and every card compares `allNodes` by identity: all of them draw again, so the cost grows
// with the number of cards.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createElement, useCallback, useState } from 'react';
import { it } from 'vitest';
import type { CanvasNode } from '../ui/canvas/model';
import { TEST_IDS } from '../ui/foundation/testIds';
import { NodeCard } from '../ui/node-card/NodeCard';
import type { NodePatch } from '../ui/node-card/nodeCardProps';
import { cardProps } from '../ui/node-card/testing/cardProps';

const KEYSTROKES = 60;
const WARM_UP = 10;

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

function makeNodes(count: number): CanvasNode[] {
  return Array.from({ length: count }, (_, index) => ({
    id: `n${index}`,
    type: index % 2 === 0 ? 'text' : 'image',
    x: (index % 20) * 400,
    y: Math.floor(index / 20) * 260,
    content: index % 2 === 0 ? `第 ${index} 段文字` : `https://example.test/${index}.png`,
    promptText: '',
  }));
}

function Canvas({ initial }: { initial: CanvasNode[] }) {
  const [nodes, setNodes] = useState(initial);
  const onUpdateNode = useCallback(
    (id: string, patch: NodePatch) =>
      setNodes((current) => current.map((node) => (node.id === id ? ({ ...node, ...patch } as CanvasNode) : node))),
    [],
  );
  const [shared] = useState(() => cardProps(initial[0], { onUpdateNode }));
  return createElement(
    'div',
    null,
    nodes.map((node, index) =>
      createElement(NodeCard, {
        ...shared,
        key: node.id,
        node,
        allNodes: nodes,
        isSelected: index === 0,
        selectedCount: 1,
      }),
    ),
  );
}

function measureKeystrokes(count: number): number {
  render(createElement(Canvas, { initial: makeNodes(count) }));
  fireEvent.click(screen.getAllByTestId(TEST_IDS.canvasNode)[0]);
  const editor = screen.getByTestId(TEST_IDS.canvasNodePromptInput);
  const times: number[] = [];
  for (let stroke = 0; stroke < WARM_UP + KEYSTROKES; stroke += 1) {
    editor.append('a');
    const started = performance.now();
    act(() => {
      fireEvent.input(editor);
    });
    if (stroke >= WARM_UP) times.push(performance.now() - started);
  }
  cleanup();
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

it('prompt keystroke with 30 and 300 cards', () => {
  const small = measureKeystrokes(30);
  const large = measureKeystrokes(300);
  console.log(
    `node card typing: 30 cards ${small.toFixed(2)} ms, 300 cards ${large.toFixed(2)} ms (median of ${KEYSTROKES}), ` +
      `ratio ${(large / small).toFixed(2)}`,
  );
});
