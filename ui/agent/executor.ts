// Runs validated commands against the live canvas through the root's callbacks. A batch works on
// its own copy of the graph, so later commands see what earlier ones made; every change also goes
// to the live canvas through the functional setters, keeping the user's edits made meanwhile.
import type { ModelDefinition } from '../ai/catalog';
import { createEdgeId, createTypedNode, type NodeInsertBatch } from '../canvas/factories';
import { DEFAULT_INSERT_ERROR, type GraphInsertProducer } from '../canvas/graph/guardedInsert';
import type { CanvasEdge, CanvasNode, MusicTrack } from '../canvas/model';
import { findFreeNodeSpot } from '../canvas/geometry/freeSpot';
import {
  checkAgentBatchLimits,
  type AgentAction,
  type AgentAudioTrack,
  type AgentCommand,
  type AgentNodeFields,
  type ValidatedAgentCommand,
} from './commands';
import { agentNodeLabel, AgentCommandFailure, findNodeByIdOrName, resolveAgentModelId } from './lookup';
import {
  AGENT_MEDIA_CONTENT_ERROR,
  agentMediaFieldsAllowed,
  collectProjectMediaReferences,
  type AgentRecord,
} from './mediaContent';

/** World units between the centres of nodes laid out in a row. */
export const AGENT_NODE_SPACING = 420;
export const AGENT_FREE_SPOT_GAP = 48;

export const AGENT_EXECUTOR_MESSAGES = {
  inspected: (nodes: number, edges: number) => `画布有 ${nodes} 个节点、${edges} 条连线。`,
  created: (type: string, label: string) => `已创建 ${type} 节点“${label}”。`,
  updated: (label: string) => `已更新节点“${label}”。`,
  deleted: (label: string) => `已删除节点“${label}”及相关连线。`,
  connected: (source: string, target: string) => `已连接“${source}”到“${target}”。`,
  selfConnection: '不能把节点连接到它自己',
  projectChanged: '项目已切换，命令未执行',
} as const;

export interface AgentCommandResult {
  ok: boolean;
  action: AgentAction;
  message: string;
}

/** The batch's own view of the graph; runs read and extend it too. */
export interface AgentWorkingCopy {
  nodes: CanvasNode[];
  edges: CanvasEdge[];
}

export type AgentRunCommand = Extract<AgentCommand, { action: 'node.run' }>;

export interface AgentExecutorContext {
  getNodes(): CanvasNode[];
  getEdges(): CanvasEdge[];
  getHistoryItems(): readonly AgentRecord[];
  getAssets(): readonly AgentRecord[];
  /** For lookups only: no model record reaches a result. */
  getModels(): readonly ModelDefinition[];
  getProjectId(): string;
  getViewportCenterWorld(): { x: number; y: number };
  commitGraphInsertSafely(label: string, producer: GraphInsertProducer): Promise<NodeInsertBatch | null>;
  pushUndoSnapshot(): void;
  setNodes(update: (nodes: CanvasNode[]) => CanvasNode[]): void;
  setEdges(update: (edges: CanvasEdge[]) => CanvasEdge[]): void;
  /** A refusal text for a new edge, or null. */
  validateConnection(nodes: readonly CanvasNode[], edges: readonly CanvasEdge[], edge: CanvasEdge): string | null;
  /** Mirrors the working copy into the latest-state refs, so a summary taken meanwhile sees the batch. */
  publishWorkingCopy?(working: AgentWorkingCopy): void;
  /** Carries out one generation run and reports it. */
  runNode(command: AgentRunCommand, working: AgentWorkingCopy, projectId: string): Promise<AgentCommandResult>;
}

const toMusicTrack = (track: AgentAudioTrack): MusicTrack => {
  const record: MusicTrack = { audioIndex: track.audioIndex, url: track.url };
  if (track.title !== undefined) record.title = track.title;
  if (track.duration !== undefined) record.duration = track.duration;
  return record;
};

/** The node fields a command's settings stand for; only the keys the command carries. */
function nodePatch(fields: AgentNodeFields, modelId: string | undefined): Partial<CanvasNode> {
  const patch: Partial<CanvasNode> = {};
  if (fields.name !== undefined) patch.name = fields.name;
  if (fields.content !== undefined) patch.content = fields.content;
  if (fields.prompt !== undefined) patch.promptText = fields.prompt;
  if (modelId !== undefined) patch.generationModelId = modelId;
  const same = [
    'aspectRatio',
    'resolution',
    'imageQuality',
    'videoDuration',
    'videoResolution',
    'videoGenerateAudio',
    'audioTitle',
    'audioStyle',
    'audioInstrumental',
    'audioCustomMode',
    'audioSourceTaskId',
    'audioActiveTrackIndex',
  ] as const;
  for (const key of same) {
    if (fields[key] !== undefined) Object.assign(patch, { [key]: fields[key] });
  }
  if (fields.audioTracks !== undefined) patch.audioTracks = fields.audioTracks.map(toMusicTrack);
  return patch;
}

const TYPE_FIELDS = {
  image: ['resolution', 'imageQuality'],
  video: ['videoDuration', 'videoResolution', 'videoGenerateAudio'],
  audio: [
    'audioTitle',
    'audioStyle',
    'audioInstrumental',
    'audioCustomMode',
    'audioSourceTaskId',
    'audioTracks',
    'audioActiveTrackIndex',
  ],
} as const satisfies Record<string, readonly (keyof AgentNodeFields)[]>;
const ALL_TYPE_FIELDS = Object.values(TYPE_FIELDS).flat();
/** The factory defaults a created node takes only from its command. */
const COMMAND_ONLY_FIELDS = ['generationModelId', 'aspectRatio', 'videoResolution', 'videoDuration'] as const;

function createdNode(
  command: Extract<AgentCommand, { action: 'node.create' }>,
  position: { x: number; y: number },
  modelId: string | undefined,
): CanvasNode {
  const node = createTypedNode(command.type, position.x, position.y);
  for (const key of COMMAND_ONLY_FIELDS) delete node[key];
  const own: readonly string[] = Object.hasOwn(TYPE_FIELDS, command.type)
    ? TYPE_FIELDS[command.type as keyof typeof TYPE_FIELDS]
    : [];
  const fields: AgentNodeFields = { ...command };
  for (const key of ALL_TYPE_FIELDS) if (!own.includes(key)) delete fields[key];
  return {
    ...node,
    ...nodePatch(fields, modelId),
    name: command.name ?? '',
    content: command.content ?? '',
    promptText: command.prompt ?? '',
  };
}

const failureText = (error: unknown) => (error instanceof Error ? error.message : String(error));

export async function executeAgentCommands(
  commands: readonly ValidatedAgentCommand[],
  context: AgentExecutorContext,
): Promise<AgentCommandResult[]> {
  const refusal = checkAgentBatchLimits(commands);
  if (refusal) return commands.map(({ action }) => ({ ok: false, action, message: refusal }));

  const projectId = context.getProjectId();
  const working: AgentWorkingCopy = { nodes: [...context.getNodes()], edges: [...context.getEdges()] };
  const publish = () => context.publishWorkingCopy?.({ nodes: working.nodes, edges: working.edges });

  const unplaced = commands.filter(
    (command) => command.action === 'node.create' && (command.x === undefined || command.y === undefined),
  ).length;
  const centre = context.getViewportCenterWorld();
  const rowStart = centre.x - ((unplaced - 1) * AGENT_NODE_SPACING) / 2;
  let nextSlot = 0;
  const startPoint = () => {
    if (unplaced <= 1) return centre;
    const slot = nextSlot;
    nextSlot += 1;
    return { x: rowStart + slot * AGENT_NODE_SPACING, y: centre.y };
  };

  const mediaAllowed = (type: CanvasNode['type'], fields: AgentNodeFields) => {
    const known = collectProjectMediaReferences({
      nodes: working.nodes,
      historyItems: context.getHistoryItems(),
      assets: context.getAssets(),
    });
    if (!agentMediaFieldsAllowed(type, fields, known)) throw new AgentCommandFailure(AGENT_MEDIA_CONTENT_ERROR);
  };

  const replaceNode = (id: string, patch: Partial<CanvasNode>) => {
    const apply = (nodes: CanvasNode[]) => nodes.map((node) => (node.id === id ? { ...node, ...patch } : node));
    working.nodes = apply(working.nodes);
    context.setNodes(apply);
  };

  async function run(command: ValidatedAgentCommand): Promise<string> {
    switch (command.action) {
      case 'canvas.inspect':
        return AGENT_EXECUTOR_MESSAGES.inspected(working.nodes.length, working.edges.length);

      case 'node.create': {
        mediaAllowed(command.type, command);
        const modelId = resolveAgentModelId(context.getModels(), command.type, command.model);
        const position =
          command.x !== undefined && command.y !== undefined
            ? { x: command.x, y: command.y }
            : (() => {
                const start = startPoint();
                return findFreeNodeSpot(start.x, start.y, working.nodes, { gap: AGENT_FREE_SPOT_GAP });
              })();
        const node = createdNode(command, position, modelId);
        const inserted = await context.commitGraphInsertSafely(`agent create ${command.type} node`, () => ({
          nodes: [node],
          selectedIds: [node.id],
        }));
        if (!inserted) throw new AgentCommandFailure(DEFAULT_INSERT_ERROR);
        working.nodes = [...working.nodes, ...inserted.nodes];
        return AGENT_EXECUTOR_MESSAGES.created(command.type, agentNodeLabel(node));
      }

      case 'node.update': {
        const node = findNodeByIdOrName(working.nodes, command.node);
        mediaAllowed(node.type, command);
        const modelId = resolveAgentModelId(context.getModels(), node.type, command.model);
        context.pushUndoSnapshot();
        replaceNode(node.id, nodePatch(command, modelId));
        return AGENT_EXECUTOR_MESSAGES.updated(agentNodeLabel(node));
      }

      case 'node.delete': {
        const node = findNodeByIdOrName(working.nodes, command.node);
        context.pushUndoSnapshot();
        const keepNodes = (nodes: CanvasNode[]) => nodes.filter((each) => each.id !== node.id);
        const keepEdges = (edges: CanvasEdge[]) =>
          edges.filter((edge) => edge.source !== node.id && edge.target !== node.id);
        working.nodes = keepNodes(working.nodes);
        working.edges = keepEdges(working.edges);
        context.setNodes(keepNodes);
        context.setEdges(keepEdges);
        return AGENT_EXECUTOR_MESSAGES.deleted(agentNodeLabel(node));
      }

      case 'node.connect': {
        const source = findNodeByIdOrName(working.nodes, command.source);
        const target = findNodeByIdOrName(working.nodes, command.target);
        if (source.id === target.id) throw new AgentCommandFailure(AGENT_EXECUTOR_MESSAGES.selfConnection);
        const done = AGENT_EXECUTOR_MESSAGES.connected(agentNodeLabel(source), agentNodeLabel(target));
        if (working.edges.some((edge) => edge.source === source.id && edge.target === target.id)) return done;
        const edge: CanvasEdge = {
          id: createEdgeId(),
          source: source.id,
          sourceHandle: 'right',
          target: target.id,
          targetHandle: 'left',
        };
        const refused = context.validateConnection(working.nodes, working.edges, edge);
        if (refused) throw new AgentCommandFailure(refused);
        context.pushUndoSnapshot();
        working.edges = [...working.edges, edge];
        context.setEdges((edges) =>
          edges.some((each) => each.source === edge.source && each.target === edge.target) ? edges : [...edges, edge],
        );
        return done;
      }

      case 'node.run': {
        const result = await context.runNode(command, working, projectId);
        if (!result.ok) throw new AgentCommandFailure(result.message);
        return result.message;
      }
    }
  }

  const results: AgentCommandResult[] = [];
  for (const command of commands) {
    if (context.getProjectId() !== projectId) {
      results.push({ ok: false, action: command.action, message: AGENT_EXECUTOR_MESSAGES.projectChanged });
      continue;
    }
    try {
      const message = await run(command);
      results.push({ ok: true, action: command.action, message });
    } catch (error) {
      results.push({ ok: false, action: command.action, message: failureText(error) });
    }
    publish();
  }
  return results;
}
