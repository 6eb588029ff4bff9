// The agent's command language: six actions, each with a fixed set of keys. Anything a user types
// or a model answers passes `validateAgentCommand`, which builds a fresh record from the listed
// keys only; the executor takes nothing but its branded result.
import type { ImageQuality } from '../canvas/model';

export const AGENT_ACTIONS = [
  'canvas.inspect',
  'node.create',
  'node.update',
  'node.delete',
  'node.connect',
  'node.run',
] as const;
export type AgentAction = (typeof AGENT_ACTIONS)[number];

/** Doodles cannot be made by a command. */
export const CREATABLE_NODE_TYPES = ['text', 'image', 'video', 'audio', '3d'] as const;
export type CreatableNodeType = (typeof CREATABLE_NODE_TYPES)[number];

export const AGENT_COMMAND_ERRORS = {
  action: 'Agent 命令 action 无效',
  createType: 'node.create 仅支持创建 Text、Image、Video、Audio、3D 基础节点',
  updateNode: 'node.update 缺少节点名称或 ID',
  deleteNode: 'node.delete 缺少节点名称或 ID',
  connectEnds: 'node.connect 缺少 source 或 target',
  runNode: 'node.run 缺少节点名称或 ID',
} as const;

export const AGENT_BATCH_LIMITS = Object.freeze({
  /** The undo depth: the state before a whole batch stays reachable. */
  maxCommands: 50,
  /** A model answer must not spend the user's stars without bound. */
  maxRuns: 10,
  maxTextBytes: 4 * 1024 * 1024,
  /** A coordinate beyond this counts as absent, so a node cannot be sent out of reach. */
  maxCoordinate: 1_000_000,
  maxAudioTracks: 8,
  maxRunCount: 4,
});

export const AGENT_BATCH_MESSAGES = {
  tooManyCommands: (count: number) =>
    `一次最多执行 ${AGENT_BATCH_LIMITS.maxCommands} 条命令，本次 ${count} 条均未执行。`,
  tooManyRuns: `一次最多运行 ${AGENT_BATCH_LIMITS.maxRuns} 个生成任务，本次命令均未执行。`,
  textTooLarge: '命令文本过大，未执行。',
} as const;

export interface AgentAudioTrack {
  audioIndex: number;
  url: string;
  title?: string;
  duration?: number;
}

/** The settings a create and an update may carry. */
export interface AgentNodeFields {
  name?: string;
  content?: string;
  prompt?: string;
  model?: string;
  aspectRatio?: string;
  resolution?: string;
  videoResolution?: string;
  audioTitle?: string;
  audioStyle?: string;
  audioSourceTaskId?: string;
  imageQuality?: ImageQuality;
  videoDuration?: number;
  videoGenerateAudio?: boolean;
  audioInstrumental?: boolean;
  audioCustomMode?: boolean;
  audioTracks?: AgentAudioTrack[];
  audioActiveTrackIndex?: number;
}

export type AgentCommand =
  | { action: 'canvas.inspect' }
  | ({ action: 'node.create'; type: CreatableNodeType; x?: number; y?: number } & AgentNodeFields)
  | ({ action: 'node.update'; node: string } & AgentNodeFields)
  | { action: 'node.delete'; node: string }
  | { action: 'node.connect'; source: string; target: string }
  | { action: 'node.run'; node: string; count: number };

declare const validated: unique symbol;
/** A command that came out of `validateAgentCommand`. */
export type ValidatedAgentCommand = AgentCommand & { readonly [validated]: true };

export class AgentCommandError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'AgentCommandError';
  }
}

type Input = Record<string, unknown>;

const isPlainObject = (value: unknown): value is Input =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

// own keys only: nothing inherited or smuggled through the prototype is read
const own = (input: Input, key: string): unknown => (Object.hasOwn(input, key) ? input[key] : undefined);

const isFiniteNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);
const roundHalfUp = (value: number) => Math.floor(value + 0.5);
const isFilledString = (value: unknown): value is string => typeof value === 'string' && value.trim() !== '';

const STRING_FIELDS = [
  'name',
  'content',
  'prompt',
  'model',
  'aspectRatio',
  'resolution',
  'videoResolution',
  'audioTitle',
  'audioStyle',
  'audioSourceTaskId',
] as const;
const BOOLEAN_FIELDS = ['videoGenerateAudio', 'audioInstrumental', 'audioCustomMode'] as const;
const IMAGE_QUALITIES: readonly string[] = ['low', 'medium', 'high'];

export function normalizeAgentAudioTracks(input: unknown): AgentAudioTrack[] {
  if (!Array.isArray(input)) return [];
  const tracks: AgentAudioTrack[] = [];
  input.slice(0, AGENT_BATCH_LIMITS.maxAudioTracks).forEach((entry: unknown, position) => {
    if (!isPlainObject(entry)) return;
    const url = own(entry, 'url');
    if (!isFilledString(url)) return;
    const index = own(entry, 'audioIndex');
    const track: AgentAudioTrack = {
      audioIndex: isFiniteNumber(index) ? Math.max(1, roundHalfUp(index)) : position + 1,
      url: url.trim(),
    };
    const title = own(entry, 'title');
    if (isFilledString(title)) track.title = title.trim();
    const duration = own(entry, 'duration');
    if (isFiniteNumber(duration)) track.duration = duration;
    tracks.push(track);
  });
  return tracks;
}

function nodeFields(input: Input): AgentNodeFields {
  const fields: AgentNodeFields = {};
  for (const key of STRING_FIELDS) {
    const value = own(input, key);
    if (typeof value === 'string') fields[key] = value;
  }
  for (const key of BOOLEAN_FIELDS) {
    const value = own(input, key);
    if (typeof value === 'boolean') fields[key] = value;
  }
  const quality = own(input, 'imageQuality');
  if (typeof quality === 'string' && IMAGE_QUALITIES.includes(quality)) fields.imageQuality = quality as ImageQuality;
  const duration = own(input, 'videoDuration');
  if (isFiniteNumber(duration)) fields.videoDuration = duration;
  const tracks = normalizeAgentAudioTracks(own(input, 'audioTracks'));
  if (tracks.length > 0) fields.audioTracks = tracks;
  const active = own(input, 'audioActiveTrackIndex');
  if (isFiniteNumber(active)) fields.audioActiveTrackIndex = Math.max(1, roundHalfUp(active));
  return fields;
}

function coordinate(input: Input, key: 'x' | 'y'): number | undefined {
  const value = own(input, key);
  return isFiniteNumber(value) && Math.abs(value) <= AGENT_BATCH_LIMITS.maxCoordinate ? value : undefined;
}

function requiredNode(input: Input, message: string): string {
  const node = own(input, 'node');
  if (!isFilledString(node)) throw new AgentCommandError(message);
  return node;
}

function runCount(value: unknown): number {
  if (typeof value !== 'number' || Number.isNaN(value)) return 1;
  return Math.min(AGENT_BATCH_LIMITS.maxRunCount, Math.max(1, roundHalfUp(value)));
}

function cleanCommand(input: unknown): AgentCommand {
  if (!isPlainObject(input)) throw new AgentCommandError(AGENT_COMMAND_ERRORS.action);
  const action = own(input, 'action');
  switch (action) {
    case 'canvas.inspect':
      return { action };
    case 'node.create': {
      const type = own(input, 'type');
      if (typeof type !== 'string' || !(CREATABLE_NODE_TYPES as readonly string[]).includes(type)) {
        throw new AgentCommandError(AGENT_COMMAND_ERRORS.createType);
      }
      const command: AgentCommand = { action, type: type as CreatableNodeType, ...nodeFields(input) };
      const x = coordinate(input, 'x');
      const y = coordinate(input, 'y');
      if (x !== undefined) command.x = x;
      if (y !== undefined) command.y = y;
      return command;
    }
    case 'node.update': {
      const node = requiredNode(input, AGENT_COMMAND_ERRORS.updateNode);
      return { action, node, ...nodeFields(input) };
    }
    case 'node.delete':
      return { action, node: requiredNode(input, AGENT_COMMAND_ERRORS.deleteNode) };
    case 'node.connect': {
      const source = own(input, 'source');
      const target = own(input, 'target');
      if (typeof source !== 'string' || typeof target !== 'string') {
        throw new AgentCommandError(AGENT_COMMAND_ERRORS.connectEnds);
      }
      return { action, source, target };
    }
    case 'node.run':
      return { action, node: requiredNode(input, AGENT_COMMAND_ERRORS.runNode), count: runCount(own(input, 'count')) };
    default:
      throw new AgentCommandError(AGENT_COMMAND_ERRORS.action);
  }
}

/** The clean command, or an `AgentCommandError` with the reason. Looks nothing up on the canvas. */
export function validateAgentCommand(input: unknown): ValidatedAgentCommand {
  return cleanCommand(input) as ValidatedAgentCommand;
}

const FENCE = /```(?:json)?\s*([\s\S]*?)```/i;

/** The JSON candidate of a message: the first fenced block's content, else the whole trimmed text. */
export function commandCandidate(text: string): string {
  const trimmed = text.trim();
  const fenced = FENCE.exec(trimmed)?.[1]?.trim();
  return fenced ? fenced : trimmed;
}

/** The parsed elements of a command text, or null when the text is not one. */
export function parseCommandElements(text: string): unknown[] | null {
  const candidate = commandCandidate(text);
  if (!candidate.startsWith('{') && !candidate.startsWith('[')) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(candidate);
  } catch {
    return null;
  }
  return Array.isArray(parsed) ? parsed : [parsed];
}

/** The commands of a text taken whole, or null: the text is conversation. */
export function parseAgentCommands(text: string): ValidatedAgentCommand[] | null {
  const elements = parseCommandElements(text);
  if (!elements) return null;
  try {
    return elements.map(validateAgentCommand);
  } catch {
    return null;
  }
}

/** Why a batch is refused whole, or null when it may run. */
export function checkAgentBatchLimits(commands: readonly { action: string }[]): string | null {
  if (commands.length > AGENT_BATCH_LIMITS.maxCommands) return AGENT_BATCH_MESSAGES.tooManyCommands(commands.length);
  const runs = commands.filter((command) => command.action === 'node.run').length;
  if (runs > AGENT_BATCH_LIMITS.maxRuns) return AGENT_BATCH_MESSAGES.tooManyRuns;
  return null;
}
