import { act, renderHook } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it } from 'vitest';
import type { CanvasEdge, CanvasNode } from '../canvas/model';
import { parseAgentCommands } from './commands';
import { useAgentExecutor } from './useAgentExecutor';

function setup() {
  const summariesDuringRun: string[] = [];
  const hook = renderHook(() => {
    const [nodes, setNodes] = useState<CanvasNode[]>([{ id: 'n1', type: 'text', x: 0, y: 0, name: 'Brief' }]);
    const [edges, setEdges] = useState<CanvasEdge[]>([]);
    const executor = useAgentExecutor({
      nodes,
      edges,
      historyItems: [],
      getAssets: () => [],
      models: [],
      getProjectId: () => 'p1',
      getViewportCenterWorld: () => ({ x: 0, y: 0 }),
      commitGraphInsertSafely: async (_, producer) => {
        const batch = await producer();
        if (batch) setNodes((current) => [...current, ...batch.nodes]);
        return batch ?? null;
      },
      pushUndoSnapshot: () => undefined,
      validateConnection: () => null,
      runNode: async (command) => {
        summariesDuringRun.push(executor.getCanvasSummary());
        return { ok: true, action: command.action, message: 'ran' };
      },
      setNodes,
      setEdges,
    });
    return { executor, nodes, edges, setNodes };
  });
  return { hook, summariesDuringRun };
}

describe('useAgentExecutor', () => {
  it('keeps its operations stable and lets a summary taken mid-batch see the batch', async () => {
    const { hook, summariesDuringRun } = setup();
    const first = hook.result.current.executor;
    const commands = parseAgentCommands(
      '[{"action":"node.create","type":"text","name":"Draft","x":900,"y":0},' +
        '{"action":"node.connect","source":"Brief","target":"Draft"},{"action":"node.run","node":"Draft"}]',
    );
    let results: unknown;
    await act(async () => {
      results = await first.executeCommands(commands ?? []);
    });
    expect(results).toHaveLength(3);
    expect(JSON.parse(summariesDuringRun[0])).toMatchObject({ nodeCount: 2, edgeCount: 1 });
    expect(hook.result.current.executor.executeCommands).toBe(first.executeCommands);
    expect(hook.result.current.edges).toEqual([expect.objectContaining({ source: 'n1' })]);
  });

  it('starts each batch from the latest canvas, edits made meanwhile included', async () => {
    const { hook } = setup();
    act(() =>
      hook.result.current.setNodes((nodes) => [...nodes, { id: 'n2', type: 'image', x: 0, y: 900, name: 'Late' }]),
    );
    let results: Array<{ message: string }> = [];
    await act(async () => {
      results = await hook.result.current.executor.executeCommands(
        parseAgentCommands('{"action":"canvas.inspect"}') ?? [],
      );
    });
    expect(results[0].message).toBe('画布有 2 个节点、0 条连线。');
  });
});
