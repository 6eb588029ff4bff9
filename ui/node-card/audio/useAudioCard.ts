// The audio node's share of the card: the stems clean-up, the tracks to switch between, and the
// values and callbacks the audio workbench gets. Every late result is dropped in another project.
import { useCallback, useEffect, useMemo, useRef, type RefObject } from 'react';
import { getAudioModelProfile, type AudioModelProfile } from '../../ai/capabilities/audio';
import type { ModelDefinition } from '../../ai/catalog';
import type { ClonedVoice } from '../../ai/audio';
import { displayNodeType, type CanvasNode, type NodePatch } from '../../canvas/model';
import type { SubmitEnvironment } from '../generation/taskRun';
import type { SunoAdvancedAction } from '../plan/routeCapabilities';
import type { GenerationPlan } from '../plan/useGenerationPlan';
import { promptFieldsPatch } from '../promptSegments';
import type { PromptReferenceEditorHandle } from '../PromptReferenceEditor';
import {
  assistantModelCaption,
  audioAssistantModel,
  runAudioTextAssistant,
  type AudioAssistantKind,
} from './assistant';
import { cloneVoice, type CloneVoiceArgs } from './cloneVoice';
import { runSunoAdvancedAction, SUNO_ACTION_TEXTS, type AudioRunInput, type SunoActionArgs } from './sunoAction';
import { audioTrackLabel, cleanStemTracks, playableTracks } from './tracks';

export const AUDIO_CARD_TEXTS = {
  projectChanged: '项目已切换，本次结果没有写入。',
  ownRelayCloneBilling: '自有中转由上游计费，不扣星辰点',
  cloudCloneBilling: '官方线路预计 150 星辰点，以服务端结算为准',
} as const;

/** What the audio workbench receives from the card. */
export interface AudioWorkbenchProps {
  open: boolean;
  onClose(): void;
  isLight: boolean;
  modelName: string;
  modelId: string;
  textAssistantModelName: string;
  textAssistantModels: { id: string; name: string }[];
  selectedTextAssistantModelId: string;
  onSelectTextAssistantModel(id: string): void;
  capabilities: AudioModelProfile;
  sunoAdvancedActions: readonly SunoAdvancedAction[];
  node: CanvasNode;
  promptText: string;
  requestPreview: string;
  onUpdateNode(patch: NodePatch): void;
  onApplyPrompt(text: string): void;
  onRunTextAssistant(text: string, kind: AudioAssistantKind): Promise<string>;
  onRunSunoAdvancedAction(args: SunoActionArgs): Promise<void>;
  onCloneVoice(args: CloneVoiceArgs): Promise<ClonedVoice>;
  voiceCloneBillingLabel: string;
}

export interface AudioCardArgs {
  node: CanvasNode;
  models: readonly ModelDefinition[];
  plan: GenerationPlan;
  env: SubmitEnvironment;
  /** The card's submit gate: a follow-up opens a task of the node as a submit does. */
  runExclusive(job: () => Promise<void>): Promise<boolean>;
  currentProjectId: string;
  editorRef: RefObject<PromptReferenceEditorHandle | null>;
  onUpdateNode(id: string, patch: NodePatch): void;
  onContentChange(content: string): void;
}

export interface AudioTrackButton {
  audioIndex: number;
  label: string;
  title: string;
  active: boolean;
  url: string;
}

export function trackButtons(node: CanvasNode): AudioTrackButton[] {
  const playable = playableTracks(node);
  if (playable.length < 2) return [];
  const stems = node.audioTransformAction === 'stems';
  const options = { action: node.audioTransformAction, ...(stems ? { stemType: 'lead_vocal' } : {}) };
  const activeIndex = Math.max(1, node.audioActiveTrackIndex ?? playable[0].audioIndex);
  const active = playable.find((track) => track.audioIndex === activeIndex) ?? playable[0];
  return playable.map((track, position) => {
    const label = audioTrackLabel(track, position, playable.length, options);
    return {
      audioIndex: track.audioIndex,
      label,
      title: track.title ? `${label}：${track.title}` : label,
      active: track === active,
      url: track.url,
    };
  });
}

export function useAudioCard(args: AudioCardArgs) {
  const latest = useRef(args);
  useEffect(() => {
    latest.current = args;
  });
  const { node } = args;
  const isAudio = displayNodeType(node.type) === 'audio';

  const cleanup = isAudio ? cleanStemTracks(node) : undefined;
  const cleanupKey = cleanup ? JSON.stringify(cleanup) : '';
  useEffect(() => {
    if (!cleanup) return;
    const { content, ...patch } = cleanup;
    latest.current.onUpdateNode(node.id, patch);
    latest.current.onContentChange(content);
    // Keyed by the clean-up it would write, not by a new object of it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [cleanupKey, node.id]);

  const tracks = useMemo(() => (isAudio ? trackButtons(node) : []), [isAudio, node]);
  const chooseTrack = useCallback((track: AudioTrackButton) => {
    const { node: current, onUpdateNode, onContentChange } = latest.current;
    onUpdateNode(current.id, { audioActiveTrackIndex: track.audioIndex });
    onContentChange(track.url);
  }, []);

  /** The node as it is when a workbench action starts; later writes are guarded by its project. */
  const runInput = useCallback((): AudioRunInput => {
    const { node: current, plan, currentProjectId } = latest.current;
    return {
      node: current,
      chosenModel: plan.chosenModel,
      requestId: plan.options.requestId,
      projectId: currentProjectId,
    };
  }, []);

  const onRunTextAssistant = useCallback(async (text: string, kind: AudioAssistantKind) => {
    const { node: current, models, plan, env, currentProjectId } = latest.current;
    const model = audioAssistantModel(models, current.audioAssistantModelId);
    const reply = await runAudioTextAssistant(model, plan.options.requestId, text, kind);
    if (env.getCurrentProjectId() !== currentProjectId) throw new Error(AUDIO_CARD_TEXTS.projectChanged);
    return reply;
  }, []);
  const onRunSunoAdvancedAction = useCallback(
    async (request: SunoActionArgs) => {
      const ran = await latest.current.runExclusive(() =>
        runSunoAdvancedAction(runInput(), latest.current.env, request),
      );
      if (!ran) throw new Error(SUNO_ACTION_TEXTS.stillRunning);
    },
    [runInput],
  );
  const onCloneVoice = useCallback(
    (request: CloneVoiceArgs) => cloneVoice(runInput(), latest.current.env, request),
    [runInput],
  );
  const onApplyPrompt = useCallback((text: string) => {
    const { editorRef, node: current, onUpdateNode } = latest.current;
    const editor = editorRef.current;
    if (editor) editor.replaceWithText(text);
    else onUpdateNode(current.id, promptFieldsPatch([{ type: 'text', text }]));
  }, []);
  const onUpdateThisNode = useCallback((patch: NodePatch) => {
    latest.current.onUpdateNode(latest.current.node.id, patch);
  }, []);
  const onSelectTextAssistantModel = useCallback((id: string) => {
    latest.current.onUpdateNode(latest.current.node.id, { audioAssistantModelId: id });
  }, []);

  /** The workbench's props but for opening and closing, which the card owns. */
  const workbenchProps = (isLight: boolean): Omit<AudioWorkbenchProps, 'open' | 'onClose'> => {
    const { plan, models, editorRef } = latest.current;
    const assistant = audioAssistantModel(models, node.audioAssistantModelId);
    const textModels = models.filter((model) => model.category === 'llm');
    return {
      isLight,
      modelName: plan.modelName,
      modelId: plan.options.requestId,
      textAssistantModelName: assistantModelCaption(assistant),
      textAssistantModels: textModels.map((model) => ({ id: model.id, name: model.name })),
      selectedTextAssistantModelId: assistant?.id ?? '',
      onSelectTextAssistantModel,
      capabilities: getAudioModelProfile(plan.options.requestId),
      sunoAdvancedActions: plan.routeCapabilities?.kind === 'music' ? plan.routeCapabilities.sunoAdvancedActions : [],
      node,
      promptText: editorRef.current?.getPlainText() || node.promptText || '',
      requestPreview: plan.requestPreview,
      onUpdateNode: onUpdateThisNode,
      onApplyPrompt,
      onRunTextAssistant,
      onRunSunoAdvancedAction,
      onCloneVoice,
      voiceCloneBillingLabel:
        plan.chosenModel?.customRelayEnabled === true
          ? AUDIO_CARD_TEXTS.ownRelayCloneBilling
          : AUDIO_CARD_TEXTS.cloudCloneBilling,
    };
  };

  return { tracks, chooseTrack, workbenchProps };
}
