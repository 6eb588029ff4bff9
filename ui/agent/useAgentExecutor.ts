// The root's one executor: the latest lists live in refs, so the two operations handed to the chat
// never change and a batch always starts from the current canvas.
import { useCallback, useLayoutEffect, useMemo, useRef, type SetStateAction } from 'react';
import type { ModelDefinition } from '../ai/catalog';
import type { CanvasEdge, CanvasNode } from '../canvas/model';
import { buildCanvasSummary } from './canvasSummary';
import type { ValidatedAgentCommand } from './commands';
import { executeAgentCommands, type AgentCommandResult, type AgentExecutorContext } from './executor';
import type { AgentRecord } from './mediaContent';

export interface AgentExecutorInputs extends Pick<
  AgentExecutorContext,
  | 'getProjectId'
  | 'getViewportCenterWorld'
  | 'commitGraphInsertSafely'
  | 'pushUndoSnapshot'
  | 'validateConnection'
  | 'runNode'
> {
  nodes: CanvasNode[];
  edges: CanvasEdge[];
  historyItems: readonly AgentRecord[];
  /** The current project's asset entries, newest first, read when a batch or a summary needs them. */
  getAssets(): readonly AgentRecord[];
  models: readonly ModelDefinition[];
  setNodes(next: SetStateAction<CanvasNode[]>): void;
  /** Edge changes are saved at once. */
  setEdges(next: SetStateAction<CanvasEdge[]>): void;
}

export interface AgentExecutor {
  executeCommands(commands: readonly ValidatedAgentCommand[]): Promise<AgentCommandResult[]>;
  getCanvasSummary(): string;
}

export function useAgentExecutor(inputs: AgentExecutorInputs): AgentExecutor {
  const latest = useRef(inputs);
  const graph = useRef({ nodes: inputs.nodes, edges: inputs.edges });
  useLayoutEffect(() => {
    latest.current = inputs;
  });
  // a batch writes its working copy here; a new state from the workspace replaces it
  const { nodes, edges } = inputs;
  useLayoutEffect(() => {
    graph.current = { nodes, edges };
  }, [nodes, edges]);

  const context = useMemo<AgentExecutorContext>(() => {
    const d = () => latest.current;
    return {
      getNodes: () => graph.current.nodes,
      getEdges: () => graph.current.edges,
      getHistoryItems: () => d().historyItems,
      getAssets: () => d().getAssets(),
      getModels: () => d().models,
      getProjectId: () => d().getProjectId(),
      getViewportCenterWorld: () => d().getViewportCenterWorld(),
      commitGraphInsertSafely: (label, producer) => d().commitGraphInsertSafely(label, producer),
      pushUndoSnapshot: () => d().pushUndoSnapshot(),
      setNodes: (update) => d().setNodes(update),
      setEdges: (update) => d().setEdges(update),
      validateConnection: (...args) => d().validateConnection(...args),
      publishWorkingCopy: (working) => {
        graph.current = { nodes: working.nodes, edges: working.edges };
      },
      runNode: (...args) => d().runNode(...args),
    };
  }, []);

  const executeCommands = useCallback(
    (commands: readonly ValidatedAgentCommand[]) => executeAgentCommands(commands, context),
    [context],
  );
  const getCanvasSummary = useCallback(
    () =>
      buildCanvasSummary({
        nodes: graph.current.nodes,
        edges: graph.current.edges,
        historyItems: latest.current.historyItems,
        assets: latest.current.getAssets(),
      }),
    [],
  );
  return useMemo(() => ({ executeCommands, getCanvasSummary }), [executeCommands, getCanvasSummary]);
}
