// One "node.run": generates a node's content with the same bookkeeping as the card's own Generate
// (status fields, the media task that resumes instead of paying twice, history, assets and one
// star charge). A run claims its task before it submits or resumes, so a card polling the same
// job is left alone, and a result arriving after a project switch writes nothing.
import { clampAudioSpeed, getAudioModelProfile } from '../ai/capabilities/audio';
import { computeImageOutputSize, getImageModelCapabilities, planImageRequest } from '../ai/capabilities/image';
import {
  getVideoRequestSize,
  resolveVideoAspectRatio,
  resolveVideoDuration,
  resolveVideoGenerateAudio,
  resolveVideoRequestModel,
  resolveVideoResolution,
} from '../ai/capabilities/video';
import type { ModelDefinition } from '../ai/catalog';
import { describeRouteLock, resolveModelConnection, type ModelConnection } from '../ai/connection';
import { generateSpeech } from '../ai/audio';
import { recoverAudioRequest } from '../ai/audioRecovery';
import { editImages, generateImages } from '../ai/image';
import { recoverImageRequest, resumeRelayImageTask } from '../ai/imageRecovery';
import {
  createMediaTask,
  failMediaTask,
  isMediaTaskActive,
  isMediaTaskRecord,
  markMediaTaskPolling,
  markMediaTaskSubmitted,
  MediaTaskStillProcessingError,
} from '../ai/mediaTask';
import { claimMediaTask, releaseMediaTask } from '../ai/mediaTaskOwners';
import { generateMusic, isSunoModel, resumeMusicTask } from '../ai/music';
import { chatCompletion, chatCompletionWithImages, type ChatMessage } from '../ai/text';
import { generateVideo } from '../ai/video';
import { findVideoTaskByOperationId, resumeVideoTask } from '../ai/videoTask';
import type { CanvasNode } from '../canvas/model';
import { emitStarCharge } from '../foundation/cloud';
import type { AssetAddition } from '../libraries/assets/assetRecords';
import type { HistoryEntry } from '../libraries/history/historyItems';
import { now } from '../foundation/clock';
import {
  addResultEntries,
  announceOnce,
  completeTaskWith,
  resultBalance,
  resultNames,
  resultPoints,
  successPatch,
  type BilledResult,
} from '../node-card/generation/results';
import { withFoundTask } from '../node-card/generation/resumeController';
import type { AgentCommandResult, AgentRunCommand, AgentWorkingCopy } from './executor';
import {
  AGENT_LOOKUP_MESSAGES,
  agentNodeLabel,
  findModelForAgent,
  findNodeByIdOrName,
  modelCategoryForNodeType,
} from './lookup';
import type { HistoryItem } from '../projects/snapshot';
import type { MediaTask, MediaTaskKind } from '../canvas/records/mediaTask';

/** Points assumed for an audio run on the cloud route when the answer reports none. */
export const AGENT_AUDIO_ESTIMATED_POINTS = 5;

type RunnableType = 'text' | 'image' | 'video' | 'audio';
const KIND_WORDS: Readonly<Record<RunnableType, string>> = {
  text: '文字',
  image: '图片',
  video: '视频',
  audio: '音频',
};
const DONE_KIND_WORDS: Readonly<Record<Exclude<RunnableType, 'text'>, string>> = {
  image: '',
  video: '视频',
  audio: '语音',
};
const TYPE_NAMES: Readonly<Record<RunnableType, string>> = {
  text: 'Text',
  image: 'Image',
  video: 'Video',
  audio: 'Audio',
};

export const AGENT_RUN_MESSAGES = {
  unsupportedType: '首版仅支持运行 Text、Image、Video 或 Audio 节点',
  noModel: (type: RunnableType) => `没有可用的${KIND_WORDS[type]}模型`,
  textNothingToSend: 'Text 节点没有提示词、内容或上游参考',
  nothingToSend: (type: Exclude<RunnableType, 'text'>) => `${TYPE_NAMES[type]} 节点没有提示词或上游参考内容`,
  noRelayTaskId: (type: Exclude<RunnableType, 'text'>) =>
    `自有中转没有返回可恢复的${{ image: '图像', video: '视频', audio: '音频' }[type]}任务 ID，本次不会自动重新提交。`,
  upstreamTextsHeading: '上游参考内容：\n',
  nodeContentHeading: '当前节点内容：\n',
  continueGeneration: '继续生成',
  textDone: (label: string) => `节点“${label}”文字生成完成。`,
  relayDone: (label: string, kind: string) => `节点“${label}”${kind}生成完成，自有中转不扣星辰点。`,
  cloudDone: (label: string, kind: string, points: number | undefined, balance: number | undefined) =>
    `节点“${label}”${kind}生成完成` +
    (points === undefined ? '' : `，消耗 ${points} 点`) +
    (balance === undefined ? '' : `，剩余 ${balance} 点`) +
    '。',
  stillRunning: (label: string) => `节点“${label}”仍在后台生成，已保存任务并继续查询，不会重复提交或扣点。`,
  projectChanged: '项目已切换，命令未执行',
} as const;

/** The clients a run calls; the real ones unless a caller hands others in. */
export const AGENT_RUN_SERVICES = {
  chatCompletion,
  chatCompletionWithImages,
  generateImages,
  editImages,
  recoverImageRequest,
  resumeRelayImageTask,
  generateSpeech,
  generateMusic,
  recoverAudioRequest,
  resumeMusicTask,
  generateVideo,
  resumeVideoTask,
  findVideoTaskByOperationId,
  emitStarCharge,
};
export type AgentRunServices = typeof AGENT_RUN_SERVICES;

export interface AgentRunEnvironment {
  getModels(): readonly ModelDefinition[];
  getProjectId(): string;
  setNodes(update: (nodes: CanvasNode[]) => CanvasNode[]): void;
  /** Puts items at the front of the history, in this order; the adder frees ids already taken. */
  prependHistoryItems(items: HistoryItem[]): void;
  /** The root gives the record its id, time and the current project. */
  onAssetAdd(entry: AssetAddition): void;
  /** Writes the project, so the media task is on disk before its request leaves. */
  saveNow(): Promise<unknown>;
  services?: Partial<AgentRunServices>;
}

class RunRefusal extends Error {}
/** The project changed under the run: nothing more is written. */
class RunAbandoned extends Error {}

const trimmed = (text: string | undefined) => (text ?? '').trim();
const failureText = (error: unknown) => (error instanceof Error ? error.message : String(error));
const joinNonBlank = (parts: readonly string[]) => parts.filter((part) => part.trim() !== '').join('\n\n');

function isRunnable(type: string): type is RunnableType {
  return type === 'text' || type === 'image' || type === 'video' || type === 'audio';
}

interface Upstream {
  texts: string[];
  images: string[];
}

function upstreamOf(node: CanvasNode, working: AgentWorkingCopy): Upstream {
  const byId = new Map(working.nodes.map((each) => [each.id, each]));
  const texts: string[] = [];
  const images: string[] = [];
  for (const edge of working.edges) {
    if (edge.target !== node.id) continue;
    const source = byId.get(edge.source);
    const content = trimmed(source?.content);
    if (!source || !content) continue;
    if (source.type === 'text') texts.push(content);
    else if (source.type === 'image' || source.type === 'doodle') images.push(content);
  }
  return { texts, images };
}

interface Run {
  node: CanvasNode;
  label: string;
  model: ModelDefinition;
  connection: ModelConnection;
  ownRelay: boolean;
  prompt: string;
  upstream: Upstream;
  count: number;
  task?: MediaTask;
  /** The task was already running when the run began. */
  resuming: boolean;
  services: AgentRunServices;
  env: AgentRunEnvironment;
  patch(patch: Partial<CanvasNode>): void;
  /** Throws once the project the run started in is no longer open. */
  checkLive(): void;
}

/** Opens or resumes the run's media task and claims it; false when another owner polls it. */
function claimTask(run: Run, kind: MediaTaskKind, requestModel: string): boolean {
  const existing = run.node.mediaTask;
  if (isMediaTaskRecord(existing) && existing.kind === kind && isMediaTaskActive(existing)) {
    run.task = existing;
    run.resuming = true;
  } else {
    run.task = createMediaTask(
      kind,
      requestModel,
      run.ownRelay ? run.connection.relayProtocol : null,
      describeRouteLock(run.connection),
    );
  }
  return claimMediaTask(run.task.operationId, run);
}

async function openTask(run: Run, patch: Partial<CanvasNode>): Promise<void> {
  if (!run.resuming) {
    run.patch({
      ...patch,
      generationStatus: 'pending',
      generationRequestId: run.task!.operationId,
      mediaTask: run.task,
    });
  }
  await run.env.saveNow().catch(() => undefined);
  run.checkLive();
}

const onTaskSubmitted = (run: Run) => (taskId: string) => {
  const task = markMediaTaskSubmitted(run.task!, taskId);
  run.task = task;
  run.patch({ generationStatus: 'processing', generationRequestId: task.operationId, mediaTask: task });
};

/** Ids are the time, and for pictures the result's index too. */
function stamped(entries: readonly HistoryEntry[], indexed: boolean): HistoryItem[] {
  const at = now();
  return entries.map((entry, index) => ({ ...entry, id: indexed ? `${at}-${index}` : String(at), timestamp: at }));
}

interface Finished {
  type: Exclude<RunnableType, 'text'>;
  urls: string[];
  result: BilledResult;
  names: string[];
  promptText: string;
  points: number | undefined;
  balance: number | undefined;
  extra: Partial<CanvasNode>;
}

function finishMedia(run: Run, done: Finished): string {
  const { env, connection } = run;
  let task = completeTaskWith(run.task!, done.result, done.urls[0]);
  if (!run.ownRelay) task = announceOnce(task, done.points, done.balance, run.services.emitStarCharge);
  run.task = task;
  run.patch({
    content: done.urls[0],
    ...successPatch(task, done.result, done.urls.length, done.points, done.balance),
    generationModelId: connection.requestModelId,
    ...done.extra,
  });
  const history: HistoryEntry[] = [];
  addResultEntries(
    {
      type: done.type,
      urls: done.urls,
      names: done.names,
      promptText: done.promptText,
      modelId: connection.requestModelId,
      result: done.result,
      modelName: run.model.name,
    },
    { addHistory: (entry) => history.push(entry), addAsset: (entry) => env.onAssetAdd(entry) },
  );
  env.prependHistoryItems(stamped(history, done.type === 'image'));
  const kind = DONE_KIND_WORDS[done.type];
  if (run.ownRelay) return AGENT_RUN_MESSAGES.relayDone(run.label, kind);
  return AGENT_RUN_MESSAGES.cloudDone(run.label, kind, done.points, done.balance);
}

async function runText(run: Run): Promise<string> {
  const { node, prompt, upstream, connection } = run;
  const content = trimmed(node.content);
  if (!prompt && !content && upstream.texts.length === 0 && upstream.images.length === 0) {
    throw new RunRefusal(AGENT_RUN_MESSAGES.textNothingToSend);
  }
  const messages: ChatMessage[] = [];
  if (upstream.texts.length > 0) {
    messages.push({
      role: 'system',
      content: AGENT_RUN_MESSAGES.upstreamTextsHeading + upstream.texts.join('\n\n---\n\n'),
    });
  }
  if (content) messages.push({ role: 'system', content: AGENT_RUN_MESSAGES.nodeContentHeading + content });
  messages.push({ role: 'user', content: prompt || AGENT_RUN_MESSAGES.continueGeneration });
  const { apiBase, apiKey, requestModelId } = connection;
  const answer =
    upstream.images.length > 0
      ? await run.services.chatCompletionWithImages(
          apiBase,
          apiKey,
          requestModelId,
          messages,
          upstream.images,
          run.env.getProjectId(),
        )
      : await run.services.chatCompletion(apiBase, apiKey, requestModelId, messages);
  run.checkLive();
  run.patch({
    content: answer,
    generationStatus: 'success',
    generationError: undefined,
    generationModelId: requestModelId,
    generationCount: 1,
  });
  const history: HistoryEntry[] = [];
  addResultEntries(
    {
      type: 'text',
      urls: [answer],
      names: [node.name || TYPE_NAMES.text],
      promptText: prompt,
      modelId: requestModelId,
      result: { requestedModel: requestModelId, actualModel: requestModelId },
      modelName: run.model.name,
    },
    { addHistory: (entry) => history.push(entry), addAsset: () => undefined },
  );
  run.env.prependHistoryItems(stamped(history, false));
  return AGENT_RUN_MESSAGES.textDone(run.label);
}

const pick = (options: readonly string[], wanted: string | undefined, fallback: string) =>
  wanted !== undefined && options.includes(wanted) ? wanted : fallback;

async function runImage(run: Run): Promise<string> {
  const { node, connection, upstream, count, services } = run;
  const text = joinNonBlank([...upstream.texts, run.prompt]);
  if (!text.trim() && upstream.images.length === 0) throw new RunRefusal(AGENT_RUN_MESSAGES.nothingToSend('image'));
  const capabilities = getImageModelCapabilities(connection.requestModelId);
  const resolution = pick(capabilities.resolutions, node.resolution, capabilities.defaultResolution);
  const ratio = pick(capabilities.ratios, node.aspectRatio, capabilities.defaultRatio);
  const quality = node.imageQuality ?? capabilities.defaultQuality;
  const plan = planImageRequest(connection.requestModelId, resolution);
  const size = computeImageOutputSize(resolution, ratio, plan.logicalModelId);
  const estimate = plan.estimatedPoints * count;
  if (!claimTask(run, 'image', plan.requestModelId)) return AGENT_RUN_MESSAGES.stillRunning(run.label);
  await openTask(run, {
    generationRequestModelId: plan.requestModelId,
    generationEstimatedPoints: run.ownRelay ? 0 : estimate,
    generationActualModelId: undefined,
    generationActualPoints: undefined,
    generationPointsBalance: undefined,
  });
  const task = run.task!;
  const { apiBase, apiKey } = connection;
  let result;
  if (run.resuming) {
    if (run.ownRelay) {
      if (!task.taskId) throw new RunRefusal(AGENT_RUN_MESSAGES.noRelayTaskId('image'));
      result = await services.resumeRelayImageTask(apiBase, apiKey, task.requestModel, task.taskId);
    } else {
      result = await services.recoverImageRequest(task.requestModel, task.operationId);
    }
  } else {
    const options = {
      aspectRatio: ratio,
      quality,
      projectId: run.env.getProjectId(),
      operationId: task.operationId,
      fallbackModels: plan.fallbackModelIds,
      onTaskSubmitted: onTaskSubmitted(run),
    };
    result =
      upstream.images.length > 0
        ? await services.editImages(apiBase, apiKey, plan.requestModelId, text, upstream.images, size, count, options)
        : await services.generateImages(apiBase, apiKey, plan.requestModelId, text, size, count, options);
  }
  run.checkLive();
  return finishMedia(run, {
    type: 'image',
    urls: result.urls,
    result,
    names: resultNames(node.name || TYPE_NAMES.image, result.urls.length),
    promptText: text,
    points: resultPoints(result, run.ownRelay, estimate),
    balance: resultBalance(result, run.ownRelay),
    extra: {
      generationEstimatedPoints: run.ownRelay ? 0 : estimate,
      autoFitImageOnLoad: true,
    },
  });
}

async function runVideo(run: Run): Promise<string> {
  const { node, connection, model, services } = run;
  const text = joinNonBlank([...run.upstream.texts, run.prompt]);
  if (!text.trim()) throw new RunRefusal(AGENT_RUN_MESSAGES.nothingToSend('video'));
  const catalogueId = model.id;
  const resolution = resolveVideoResolution(catalogueId, node.videoResolution);
  const duration = resolveVideoDuration(catalogueId, node.videoDuration, resolution);
  const ratio = resolveVideoAspectRatio(catalogueId, node.aspectRatio);
  const generateAudio = resolveVideoGenerateAudio(catalogueId, node.videoGenerateAudio);
  const requestModel = run.ownRelay
    ? connection.requestModelId
    : resolveVideoRequestModel(catalogueId, duration, resolution);
  if (!claimTask(run, 'video', requestModel)) return AGENT_RUN_MESSAGES.stillRunning(run.label);
  await openTask(run, { generationModelId: catalogueId, generationRequestModelId: requestModel });
  const { apiBase, apiKey } = connection;
  const directApi = run.ownRelay
    ? { directApi: { protocol: connection.relayProtocol, model: connection.requestModelId } }
    : {};
  if (run.resuming && !run.task!.taskId) {
    if (run.ownRelay) throw new RunRefusal(AGENT_RUN_MESSAGES.noRelayTaskId('video'));
    const found = await services.findVideoTaskByOperationId(run.task!.operationId);
    run.checkLive();
    run.task = withFoundTask(run.task!, found.taskId, found.billing, found.actualModel);
    run.patch({ generationStatus: 'processing', generationRequestId: run.task.operationId, mediaTask: run.task });
  }
  const task = run.task!;
  const result = task.taskId
    ? await services.resumeVideoTask(apiBase, apiKey, task.requestModel, task.taskId, directApi)
    : await services.generateVideo(apiBase, apiKey, requestModel, text, {
        aspectRatio: ratio,
        size: getVideoRequestSize(catalogueId, resolution, ratio),
        resolution,
        duration,
        generateAudio,
        operationId: task.operationId,
        onTaskSubmitted: onTaskSubmitted(run),
        ...directApi,
      });
  run.checkLive();
  return finishMedia(run, {
    type: 'video',
    urls: [result.url],
    result,
    names: [node.name || TYPE_NAMES.video],
    promptText: text,
    points: resultPoints(result, run.ownRelay),
    balance: resultBalance(result, run.ownRelay),
    extra: {},
  });
}

async function runAudio(run: Run): Promise<string> {
  const { node, connection, services } = run;
  const text = joinNonBlank([...run.upstream.texts, run.prompt]);
  if (!text.trim()) throw new RunRefusal(AGENT_RUN_MESSAGES.nothingToSend('audio'));
  const requestModel = connection.requestModelId;
  if (!claimTask(run, 'audio', requestModel)) return AGENT_RUN_MESSAGES.stillRunning(run.label);
  await openTask(run, {
    generationModelId: requestModel,
    generationRequestModelId: requestModel,
    generationEstimatedPoints: run.ownRelay ? 0 : AGENT_AUDIO_ESTIMATED_POINTS,
    generationActualPoints: undefined,
    generationPointsBalance: undefined,
  });
  const task = run.task!;
  const { apiBase, apiKey } = connection;
  const profile = getAudioModelProfile(requestModel);
  let result;
  if (run.resuming) {
    if (run.ownRelay) {
      if (!isSunoModel(task.requestModel) || !task.taskId) {
        throw new RunRefusal(AGENT_RUN_MESSAGES.noRelayTaskId('audio'));
      }
      result = await services.resumeMusicTask(apiBase, apiKey, task.requestModel, task.taskId);
    } else {
      result = await services.recoverAudioRequest(task.requestModel, task.operationId);
    }
  } else if (isSunoModel(requestModel)) {
    result = await services.generateMusic(apiBase, apiKey, requestModel, text, {
      title: trimmed(node.audioTitle) || undefined,
      tags: trimmed(node.audioStyle),
      negativeTags: trimmed(node.audioNegativeStyle),
      instrumental: node.audioInstrumental ?? profile.defaultInstrumental,
      customMode: node.audioCustomMode ?? false,
      operationId: task.operationId,
      onTaskSubmitted: onTaskSubmitted(run),
    });
  } else {
    result = await services.generateSpeech(apiBase, apiKey, requestModel, text, {
      voice: node.audioVoiceId ?? profile.defaultVoiceId,
      speed: clampAudioSpeed(requestModel, node.audioSpeed),
      operationId: task.operationId,
    });
  }
  run.checkLive();
  return finishMedia(run, {
    type: 'audio',
    urls: [result.url],
    result,
    names: [node.name || TYPE_NAMES.audio],
    promptText: text,
    points: resultPoints(result, run.ownRelay, AGENT_AUDIO_ESTIMATED_POINTS),
    balance: resultBalance(result, run.ownRelay),
    extra: {},
  });
}

function resolveModel(node: CanvasNode, type: RunnableType, models: readonly ModelDefinition[]): ModelDefinition {
  const category = modelCategoryForNodeType(type)!;
  const wanted = trimmed(node.generationModelId);
  const model = findModelForAgent(models, category, wanted);
  if (model) return model;
  throw new RunRefusal(wanted ? AGENT_LOOKUP_MESSAGES.missingModel(wanted) : AGENT_RUN_MESSAGES.noModel(type));
}

const RUNNERS: Readonly<Record<RunnableType, (run: Run) => Promise<string>>> = {
  text: runText,
  image: runImage,
  video: runVideo,
  audio: runAudio,
};

export async function runAgentNode(
  command: AgentRunCommand,
  working: AgentWorkingCopy,
  env: AgentRunEnvironment,
): Promise<AgentCommandResult> {
  const result = (ok: boolean, message: string): AgentCommandResult => ({ ok, action: command.action, message });
  let node: CanvasNode;
  try {
    node = findNodeByIdOrName(working.nodes, command.node);
  } catch (error) {
    return result(false, failureText(error));
  }
  const projectId = env.getProjectId();
  const live = () => env.getProjectId() === projectId;
  const patch = (changes: Partial<CanvasNode>) => {
    if (!live()) return;
    const apply = (nodes: CanvasNode[]) => nodes.map((each) => (each.id === node.id ? { ...each, ...changes } : each));
    working.nodes = apply(working.nodes);
    env.setNodes(apply);
  };
  let run: Run | undefined;
  try {
    const type = node.type;
    if (!isRunnable(type)) throw new RunRefusal(AGENT_RUN_MESSAGES.unsupportedType);
    const model = resolveModel(node, type, env.getModels());
    const connection = resolveModelConnection(model);
    run = {
      node,
      label: agentNodeLabel(node),
      model,
      connection,
      ownRelay: connection.usesCustomRelay,
      prompt: trimmed(node.promptText),
      upstream: upstreamOf(node, working),
      count: type === 'image' ? command.count : 1,
      resuming: false,
      services: { ...AGENT_RUN_SERVICES, ...env.services },
      env,
      patch,
      checkLive: () => {
        if (!live()) throw new RunAbandoned(AGENT_RUN_MESSAGES.projectChanged);
      },
    };
    const active = isMediaTaskRecord(node.mediaTask) && isMediaTaskActive(node.mediaTask);
    if (!active) patch({ generationStatus: 'pending', generationError: undefined });
    return result(true, await RUNNERS[type](run));
  } catch (error) {
    return result(...recordFailure(run, node, patch, live(), error));
  } finally {
    // A job still running goes to its card. A finished one stays claimed: the card may still hold
    // the running copy of the task until it renders again, and must not query it once more.
    if (run?.task && isMediaTaskActive(run.task)) releaseMediaTask(run.task.operationId, run);
  }
}

/** How a failed run ends on its node: a job still running is kept; anything else marks it failed. */
function recordFailure(
  run: Run | undefined,
  node: CanvasNode,
  patch: (changes: Partial<CanvasNode>) => void,
  live: boolean,
  error: unknown,
): [boolean, string] {
  if (!live || error instanceof RunAbandoned) return [false, AGENT_RUN_MESSAGES.projectChanged];
  const task = run?.task;
  const label = agentNodeLabel(node);
  if (task && error instanceof MediaTaskStillProcessingError) {
    const next = task.taskId || !error.taskId ? markMediaTaskPolling(task) : markMediaTaskSubmitted(task, error.taskId);
    run!.task = next;
    patch({
      generationStatus: 'processing',
      generationError: undefined,
      generationRequestId: next.operationId,
      mediaTask: next,
    });
    return [true, AGENT_RUN_MESSAGES.stillRunning(label)];
  }
  const text = failureText(error);
  patch({
    generationStatus: 'failed',
    generationError: text,
    ...(task ? { mediaTask: failMediaTask(task, text) } : {}),
  });
  return [false, text];
}
