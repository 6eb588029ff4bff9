// One generation of a card: gathers prompt and upstream inputs, resolves the route, opens the
// media task (saved before the request leaves), calls the client of the node's type and writes
// result, history, asset and points. Never throws; every outcome ends on the node.
import { getImageModelCapabilities, computeImageOutputSize, planImageRequest } from '../../ai/capabilities/image';
import {
  getVideoRequestSize,
  resolveVideoAspectRatio,
  resolveVideoDuration,
  resolveVideoRequestModel,
  resolveVideoResolution,
} from '../../ai/capabilities/video';
import type { ModelDefinition } from '../../ai/catalog';
import { describeRouteLock, resolveModelConnection, type ModelConnection } from '../../ai/connection';
import { buildGenerationInput, promptTextFromSegments, type GenerationMode } from '../../ai/generationInput';
import { editImages, generateImages, type ImageRequestOptions } from '../../ai/image';
import {
  createMediaTask,
  failMediaTask,
  isMediaTaskActive,
  isMediaTaskRecord,
  markMediaTaskPolling,
  markMediaTaskSubmitted,
  MediaTaskStillProcessingError,
} from '../../ai/mediaTask';
import type { MediaTask } from '../../canvas/records/mediaTask';
import { releaseMediaTask } from '../../ai/mediaTaskOwners';
import {
  openTask,
  projectGuard,
  taskCallbacks,
  type RunState,
  type SubmitEnvironment,
  type SubmitSinks,
  type TaskRun,
} from './taskRun';
import { chatCompletion, chatCompletionWithImages, type ChatMessage } from '../../ai/text';
import { generateVideo } from '../../ai/video';
import {
  displayNodeType,
  type CanvasEdge,
  type CanvasNode,
  type PromptSegment,
  type NodePatch,
} from '../../canvas/model';
import { now } from '../../foundation/clock';
import type { Language } from '../../foundation/preferences';
import { friendlyGenerationError, type EffectiveOptions } from '../options';
import type { RoledMediaItem, VideoFrames } from '../plan/frames';
import type { UpstreamMedia, UpstreamMediaItem } from '../plan/upstreamMedia';
import {
  addResultEntries,
  announceOnce,
  completeTaskWith,
  resultBalance,
  resultNames,
  resultPoints,
  successPatch,
} from './results';
import { SUBMIT_TEXTS } from './texts';
import { generateSpeech } from '../../ai/audio';
import { generateMusic, isSunoModel } from '../../ai/music';
import type { MediaGenerationResult } from '../../ai/readers/results';
import { isInlineAudio, storeSpeechBytes } from '../audio/speechBytes';
import { runSunoAdvancedAction } from '../audio/sunoAction';
import { buildAudioTracks, SUNO_ACTION_POINTS, type SunoAction } from '../audio/tracks';
import { revokeMediaObjectUrl } from '../../foundation/objectUrls';

const DEFAULT_CONTINUE_AT = 30;
const AUDIO_NODE_NAME = '音频';

export type GenerationRequestMode = 'default' | 'edit-current';

/** What the card knows at the press of Generate. */
export interface SubmitInput {
  node: CanvasNode;
  allNodes: readonly CanvasNode[];
  edges: readonly CanvasEdge[];
  models: readonly ModelDefinition[];
  chosenModel: ModelDefinition | undefined;
  options: EffectiveOptions;
  frames: VideoFrames;
  /** The omni-reference limit the connected references exceed, if any. */
  referenceLimitMessage?: string;
  /** The effective segments of the card. */
  segments: readonly PromptSegment[];
  /** The editor's own segments and text when it is on the page. */
  editorSegments?: readonly PromptSegment[];
  editorText?: string;
  projectId: string;
  language: Language;
  t(key: string): string;
  /** The interface's default node size (the image result is fitted to its short side). */
  nodeWidth: number;
  nodeHeight: number;
  collectUpstreamMedia(): Promise<UpstreamMedia>;
  assignVideoReferenceRoles(items: readonly UpstreamMediaItem[]): RoledMediaItem[];
  /** The live value of a text node's text area, when it is on the page. */
  readLiveText(nodeId: string): string | undefined;
}

export type { SubmitEnvironment, SubmitSinks } from './taskRun';

const isBlank = (text: string | undefined) => !text?.trim();
const uniqueNonBlank = (items: readonly string[]) => [...new Set(items.filter((item) => item.trim()))];

/** A task that Generate must leave alone: running, waiting for its upstream id, or waiting for the user. */
export function blocksNewSubmit(task: unknown): boolean {
  if (!isMediaTaskRecord(task)) return false;
  return isMediaTaskActive(task) || task.phase === 'attention';
}

function formatToday(language: Language): string {
  return new Intl.DateTimeFormat(language === 'en' ? 'en-US' : 'zh-CN', { dateStyle: 'full' }).format(new Date(now()));
}

export async function submitGeneration(
  input: SubmitInput,
  env: SubmitEnvironment,
  mode: GenerationRequestMode = 'default',
  editSource = '',
): Promise<void> {
  const { node } = input;
  if (blocksNewSubmit(node.mediaTask)) return;
  const { live, sinks } = projectGuard(env, input.projectId);
  const type = displayNodeType(node.type);
  if (type !== 'text' && type !== 'image' && type !== 'video' && type !== 'audio') return;
  const transformMode = type === 'audio' && input.options.transformSource && !!node.audioTransformAction;

  const segments = input.editorSegments ?? input.segments;
  const promptText = input.editorText ?? promptTextFromSegments(segments, node.promptText ?? '');

  let upstream: UpstreamMedia;
  try {
    upstream = await input.collectUpstreamMedia();
  } catch (error) {
    sinks.updateNode({ generationStatus: 'failed', generationError: friendlyGenerationError(error) });
    return;
  }
  // The claim of this run's task; a poller of the same task waits until the run lets it go.
  const state: RunState = {};
  const requestId = input.options.requestId;
  try {
    const images = uniqueNonBlank(upstream.upstreamImages);
    const currentContent = (type === 'text' ? input.readLiveText(node.id) : undefined) ?? node.content ?? '';
    const noText = isBlank(promptText) && upstream.upstreamContents.length === 0;
    if (type === 'image' && noText && images.length === 0) {
      sinks.updateNode({ generationStatus: 'failed', generationError: SUBMIT_TEXTS.imageNothingToSend });
      return;
    }
    if (!transformMode && noText && images.length === 0 && isBlank(currentContent)) return;

    const model = input.chosenModel && input.models.find((candidate) => candidate.id === input.chosenModel!.id);
    if (!model) {
      const text = type === 'image' ? SUBMIT_TEXTS.noImageModel : SUBMIT_TEXTS.noModel;
      sinks.updateNode({ generationStatus: 'failed', generationError: text });
      return;
    }
    const editing = type === 'image' && mode === 'edit-current';
    const source = editSource || (editing ? (node.content ?? '') : '');
    if (editing && isBlank(source)) {
      sinks.updateNode({ generationStatus: 'failed', generationError: SUBMIT_TEXTS.imageStillLoading });
      return;
    }

    const documentNodes = input.allNodes.map((candidate) => {
      if (candidate.type !== 'text') return candidate;
      const liveText = input.readLiveText(candidate.id);
      return liveText === undefined ? candidate : { ...candidate, content: liveText };
    });
    const finalTextOf = (requestModel: string, documentMode: GenerationMode, parameters: Record<string, unknown>) =>
      buildGenerationInput({
        node,
        nodes: documentNodes,
        edges: input.edges,
        requestModel,
        mode: documentMode,
        promptSegments: segments,
        editorPromptText: promptText,
        parameters,
        includeCurrentAsset: editing,
        firstFrameNodeId: input.frames.firstFrameNodeId,
        lastFrameNodeId: input.frames.lastFrameNodeId,
      }).prompt.finalText;

    let connection: ModelConnection;
    try {
      connection = resolveModelConnection(model);
    } catch (error) {
      sinks.updateNode({ generationStatus: 'failed', generationError: friendlyGenerationError(error) });
      return;
    }
    const run: RunContext = { input, env, sinks, live, state, model, connection, upstream, promptText };

    if (type === 'text' || type === 'image') {
      sinks.updateNode({
        generationStatus: 'pending',
        generationError: undefined,
        generationModelId: requestId,
        generationCount: 1,
      });
    }
    if (type === 'text') return await runText(run, images, currentContent);
    if (type === 'image') return await runImage(run, images, editing, source, finalTextOf);
    if (type === 'audio') return await runAudio(run, transformMode, finalTextOf);
    return await runVideo(run, finalTextOf);
  } catch (error) {
    recordFailure(input, sinks, state, requestId, error);
  } finally {
    upstream.cleanupTemporaryReferenceUrls();
    if (state.task) releaseMediaTask(state.task.operationId, state);
  }
}

interface RunContext extends TaskRun {
  input: SubmitInput;
  env: SubmitEnvironment;
  sinks: Required<SubmitSinks>;
  live: () => boolean;
  state: RunState;
  model: ModelDefinition;
  connection: ModelConnection;
  upstream: UpstreamMedia;
  promptText: string;
}

type FinalTextOf = (requestModel: string, mode: GenerationMode, parameters: Record<string, unknown>) => string;

async function runText(run: RunContext, images: string[], currentContent: string): Promise<void> {
  const { input, sinks, connection, upstream, promptText } = run;
  const { t } = input;
  const messages: ChatMessage[] = [
    { role: 'system', content: SUBMIT_TEXTS.systemDate[input.language](formatToday(input.language)) },
  ];
  if (upstream.upstreamContents.length > 0) {
    messages.push({ role: 'system', content: t('refContent') + upstream.upstreamContents.join('\n\n---\n\n') });
  }
  if (!isBlank(currentContent)) messages.push({ role: 'system', content: t('nodeContent') + currentContent });
  messages.push({ role: 'user', content: isBlank(promptText) ? t('continueGen') : promptText });
  const options = { webSearch: input.node.textWebSearchEnabled === true };
  const { apiBase, apiKey, requestModelId } = connection;
  const answer =
    images.length > 0
      ? await chatCompletionWithImages(apiBase, apiKey, requestModelId, messages, images, input.projectId, options)
      : await chatCompletion(apiBase, apiKey, requestModelId, messages, options);
  if (!run.live()) return;
  sinks.changeContent(answer);
  const requestId = input.options.requestId;
  const trimmedPrompt = promptText.trim() || undefined;
  addResultEntries(
    {
      type: 'text',
      urls: [answer],
      names: [input.node.name || t('textNode')],
      promptText: trimmedPrompt,
      modelId: requestId,
      result: { requestedModel: requestModelId, actualModel: requestModelId },
      modelName: run.model.name,
    },
    sinks,
  );
  sinks.updateNode({
    generationStatus: 'success',
    generationError: undefined,
    generationModelId: requestId,
    generationRequestModelId: requestModelId,
    generationActualModelId: requestModelId,
    generationCount: 1,
  });
}

async function runImage(
  run: RunContext,
  images: string[],
  editing: boolean,
  editSource: string,
  finalTextOf: FinalTextOf,
): Promise<void> {
  const { input, sinks, connection, state } = run;
  const { node, options, t } = input;
  const ownRelay = connection.usesCustomRelay;
  const plan = planImageRequest(options.requestId, options.imageResolution);
  const requestModel = ownRelay ? connection.requestModelId : plan.requestModelId;
  if (!plan.supportsEdit && (editing || images.length > 0)) throw new Error(SUBMIT_TEXTS.noEditSupport);
  const size = computeImageOutputSize(options.imageResolution, options.ratio, plan.logicalModelId);
  const documentMode: GenerationMode = editing
    ? 'edit'
    : run.upstream.upstreamMedia.length > 0
      ? 'multi-reference'
      : 'text';
  const finalText = finalTextOf(requestModel, documentMode, {
    aspectRatio: options.ratio,
    size,
    resolution: options.imageResolution,
    quality: options.imageQuality,
    count: 1,
  });
  if (isBlank(finalText)) throw new Error(SUBMIT_TEXTS.imageNoFinalText);

  const task = createMediaTask(
    'image',
    requestModel,
    ownRelay ? connection.relayProtocol : null,
    describeRouteLock(connection),
  );
  const references = editing
    ? uniqueNonBlank(
        getImageModelCapabilities(plan.logicalModelId).supportsMultiImageReference
          ? [editSource, ...images]
          : [editSource],
      )
    : images;
  const estimate = ownRelay ? 0 : plan.estimatedPoints;
  const opened = await openTask(run, task, {
    generationRequestModelId: requestModel,
    generationEstimatedPoints: estimate,
    generationActualModelId: undefined,
    generationActualPoints: undefined,
    generationPointsBalance: undefined,
    generationRequestId: task.operationId,
  });
  if (!opened) return;

  const requestOptions: ImageRequestOptions = {
    aspectRatio: options.ratio,
    quality: options.imageQuality,
    projectId: input.projectId,
    operationId: task.operationId,
    fallbackModels: ownRelay ? [] : plan.fallbackModelIds,
    ...taskCallbacks(run),
  };
  const { apiBase, apiKey } = connection;
  const result =
    references.length > 0
      ? await editImages(apiBase, apiKey, requestModel, finalText, references, size, 1, requestOptions)
      : await generateImages(apiBase, apiKey, requestModel, finalText, size, 1, requestOptions);
  if (!run.live()) return;

  const points = resultPoints(result, ownRelay, plan.estimatedPoints);
  const balance = resultBalance(result, ownRelay);
  const first = result.urls[0];
  const done = completeTaskWith(state.task!, result, first);
  state.task = done;
  const name = node.name || t('imageNode');
  const previous = node.content ?? '';
  if (editing && !isBlank(previous) && previous !== first) {
    sinks.addHistory({
      type: 'image',
      content: previous,
      nodeName: name + SUBMIT_TEXTS.beforeEditSuffix,
      ...(node.promptText?.trim() ? { promptText: node.promptText.trim() } : {}),
      ...(node.generationModelId ? { modelId: node.generationModelId } : {}),
      ...(node.generationRequestModelId ? { requestModelId: node.generationRequestModelId } : {}),
      ...(node.generationActualModelId ? { actualModelId: node.generationActualModelId } : {}),
      modelName: run.model.name,
    });
  }
  sinks.changeContent(first);
  addResultEntries(
    {
      type: 'image',
      urls: result.urls,
      names: resultNames(name, result.urls.length),
      promptText: finalText,
      modelId: options.requestId,
      result,
      modelName: run.model.name,
    },
    sinks,
  );
  sinks.applyAspectRatio(options.ratio, Math.min(input.nodeWidth, input.nodeHeight));
  sinks.updateNode({
    ...successPatch(done, result, result.urls.length, points, balance),
    generationModelId: options.requestId,
    generationEstimatedPoints: estimate,
    autoFitImageOnLoad: undefined,
  });
  if (!ownRelay) reportPoints(run, done, points, balance);
  if (result.urls.length !== 1) sinks.toast(SUBMIT_TEXTS.countToast(1, result.urls.length));
}

async function runVideo(run: RunContext, finalTextOf: FinalTextOf): Promise<void> {
  const { input, sinks, connection, state, model } = run;
  const { node, options, t } = input;
  const ownRelay = connection.usesCustomRelay;
  const documentMode: GenerationMode =
    options.videoMode === 'first-last-frame'
      ? 'first-last-frame'
      : run.upstream.upstreamMedia.length > 0
        ? 'multi-reference'
        : 'text';
  const finalText = finalTextOf(options.requestId, documentMode, {
    aspectRatio: options.ratio,
    resolution: options.videoResolution,
    duration: options.videoDuration,
    generateAudio: options.videoGenerateAudio,
    count: 1,
  });
  if (isBlank(finalText)) return;
  const references = input.assignVideoReferenceRoles(run.upstream.upstreamMedia);
  if (options.videoMode === 'first-last-frame' && !references.some((item) => item.type === 'image')) {
    throw new Error(SUBMIT_TEXTS.firstFrameNeedsImage);
  }
  if (options.videoMode !== 'first-last-frame' && input.referenceLimitMessage) {
    throw new Error(input.referenceLimitMessage);
  }
  const catalogueId = model.id;
  const resolution = resolveVideoResolution(catalogueId, node.videoResolution);
  const duration = resolveVideoDuration(catalogueId, node.videoDuration, resolution);
  const requestModel = ownRelay ? options.requestId : resolveVideoRequestModel(catalogueId, duration, resolution);
  const ratio = resolveVideoAspectRatio(catalogueId, node.aspectRatio);
  const task = createMediaTask(
    'video',
    requestModel,
    ownRelay ? connection.relayProtocol : null,
    describeRouteLock(connection),
  );
  const patch: NodePatch = {
    generationStatus: 'pending',
    generationError: undefined,
    generationModelId: catalogueId,
    generationRequestModelId: requestModel,
    generationActualPoints: undefined,
    generationPointsBalance: undefined,
    generationRequestId: undefined,
  };
  if (isBlank(node.content)) {
    state.contentBefore = node.content ?? '';
    state.placeholder = `[${t('generating')}${model.name}]`;
    sinks.changeContent(state.placeholder);
  }
  if (!(await openTask(run, task, patch))) return;

  const result = await generateVideo(connection.apiBase, connection.apiKey, requestModel, finalText, {
    referenceMedia: references,
    aspectRatio: ratio,
    size: getVideoRequestSize(catalogueId, resolution, ratio),
    resolution,
    duration,
    generateAudio: options.videoGenerateAudio,
    moderationStrategy: options.videoModeration,
    operationId: task.operationId,
    ...taskCallbacks(run),
    ...(ownRelay ? { directApi: { protocol: connection.relayProtocol, model: connection.requestModelId } } : {}),
  });
  if (!run.live()) return;
  const points = resultPoints(result, ownRelay);
  const balance = resultBalance(result, ownRelay);
  const done = completeTaskWith(state.task!, result, result.url);
  state.task = done;
  sinks.changeContent(result.url);
  addResultEntries(
    {
      type: 'video',
      urls: [result.url],
      names: [node.name || t('videoNode')],
      promptText: finalText,
      modelId: options.requestId,
      result,
      modelName: model.name,
    },
    sinks,
  );
  sinks.updateNode({ ...successPatch(done, result, 1, points, balance), generationModelId: options.requestId });
  const reported = result.reportedResolution;
  if (ownRelay && reported && reported.toLowerCase() !== resolution.toLowerCase()) {
    sinks.toast(SUBMIT_TEXTS.resolutionToast(reported, resolution));
  }
  if (!ownRelay) reportPoints(run, done, points, balance);
}

async function runAudio(run: RunContext, transformMode: boolean, finalTextOf: FinalTextOf): Promise<void> {
  const { input, sinks, connection, state, model } = run;
  const { node, options, t } = input;
  const prompt = run.promptText.trim() || undefined;
  if (transformMode) {
    const action = node.audioTransformAction as SunoAction;
    await runSunoAdvancedAction(
      { node, chosenModel: model, requestId: options.requestId, projectId: input.projectId },
      run.env,
      {
        action,
        prompt,
        ...(action === 'extend' ? { continueAt: Math.max(1, node.audioContinueAt ?? DEFAULT_CONTINUE_AT) } : {}),
        ...(action === 'stems' ? { stemType: 'lead_vocal' } : {}),
      },
    );
    return;
  }
  const ownRelay = connection.usesCustomRelay;
  const requestModel = ownRelay ? connection.requestModelId : options.requestId;
  const finalText = finalTextOf(requestModel, run.upstream.upstreamMedia.length > 0 ? 'multi-reference' : 'text', {
    count: 1,
    voice: node.audioCustomVoiceId?.trim() || node.audioVoiceId,
    speed: node.audioSpeed,
    title: node.audioTitle,
    style: node.audioStyle,
    negativeStyle: node.audioNegativeStyle,
    instrumental: node.audioInstrumental,
    customMode: node.audioCustomMode,
  }).trim();
  if (!finalText) return;
  const task = createMediaTask(
    'audio',
    requestModel,
    ownRelay ? connection.relayProtocol : null,
    describeRouteLock(connection),
  );
  state.contentBefore = node.content ?? '';
  state.placeholder = `[${t('generating')}${model.name}]`;
  sinks.changeContent(state.placeholder);
  const opened = await openTask(run, task, {
    generationStatus: 'pending',
    generationError: undefined,
    generationModelId: requestModel,
    generationRequestModelId: requestModel,
    generationEstimatedPoints: ownRelay ? 0 : SUNO_ACTION_POINTS,
    generationActualPoints: undefined,
    generationPointsBalance: undefined,
    generationRequestId: task.operationId,
  });
  if (!opened) return;

  const { apiBase, apiKey } = connection;
  let result: MediaGenerationResult;
  if (isSunoModel(requestModel)) {
    result = await generateMusic(apiBase, apiKey, requestModel, finalText, {
      title: node.audioTitle?.trim() || undefined,
      tags: node.audioStyle?.trim() || undefined,
      negativeTags: node.audioNegativeStyle?.trim() || undefined,
      instrumental: options.instrumental,
      customMode: options.customLyrics,
      operationId: task.operationId,
      ...taskCallbacks(run, true),
    });
  } else {
    const speech = await generateSpeech(apiBase, apiKey, requestModel, finalText, {
      voice: options.speechVoice,
      speed: options.speechSpeed,
      operationId: task.operationId,
    });
    result = speech;
    if (speech.audioBlob || isInlineAudio(speech.url)) {
      const stored = await storeSpeechBytes(input.projectId, speech.audioBlob ?? speech.url);
      if (speech.audioBlob) revokeMediaObjectUrl(speech.url);
      const { audioBlob: _bytes, ...rest } = speech;
      result = { ...rest, url: stored };
    }
  }
  if (!run.live()) return;
  const points = resultPoints(result, ownRelay, SUNO_ACTION_POINTS);
  const balance = resultBalance(result, ownRelay);
  const tracks = buildAudioTracks(result);
  const urls = tracks.audioTracks.map((track) => track.url);
  const active = tracks.audioTracks.find((track) => track.audioIndex === tracks.audioActiveTrackIndex);
  const done = completeTaskWith(state.task!, result, result.url);
  state.task = done;
  state.placeholder = undefined;
  sinks.changeContent(active?.url ?? result.url);
  addResultEntries(
    {
      type: 'audio',
      urls,
      names: resultNames(node.name || AUDIO_NODE_NAME, urls.length, (index) => ` · 第${index + 1}首`),
      promptText: finalText,
      modelId: requestModel,
      result,
      modelName: model.name,
    },
    sinks,
  );
  sinks.updateNode({
    ...tracks,
    ...successPatch(done, result, urls.length, points, balance),
    generationModelId: requestModel,
  });
  if (!ownRelay) reportPoints(run, done, points, balance);
}

/** Announces the points of a cloud job once and stores the task marked as reported. */
function reportPoints(run: RunContext, done: MediaTask, points: number | undefined, balance: number | undefined) {
  const marked = announceOnce(done, points, balance, run.sinks.announce);
  if (marked === done) return;
  run.state.task = marked;
  run.sinks.updateNode({ mediaTask: marked });
}

function recordFailure(
  input: SubmitInput,
  sinks: Required<SubmitSinks>,
  state: RunState,
  requestId: string,
  error: unknown,
): void {
  const { task } = state;
  if (task && error instanceof MediaTaskStillProcessingError) {
    const next = task.taskId || !error.taskId ? markMediaTaskPolling(task) : markMediaTaskSubmitted(task, error.taskId);
    state.task = next;
    sinks.updateNode({
      generationStatus: 'processing',
      generationError: undefined,
      generationModelId: requestId,
      generationRequestId: next.operationId,
      mediaTask: next,
    });
    return;
  }
  let text = friendlyGenerationError(error);
  const taskId = state.upstreamTaskId;
  if (displayNodeType(input.node.type) === 'video' && taskId && !text.includes(taskId)) {
    text += SUBMIT_TEXTS.taskIdSuffix(taskId);
  }
  if (state.placeholder !== undefined) sinks.changeContent(state.contentBefore ?? '');
  sinks.updateNode({
    generationStatus: 'failed',
    generationError: text,
    generationModelId: requestId,
    generationCount: 1,
    ...(task ? { mediaTask: failMediaTask(task, text) } : {}),
  });
}
