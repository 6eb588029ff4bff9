// The card's generation: the guarded Generate entry, the watchers that resume a job after a
// reload, the attention action, the ratio change, and the progress overlay's state.
import { useCallback, useEffect, useMemo, useRef, useState, type RefObject } from 'react';
import type { ModelDefinition } from '../../ai/catalog';
import { stripThinkBlocks } from '../../ai/text';
import { displayNodeType, type CanvasEdge, type CanvasNode, type PromptSegment } from '../../canvas/model';
import { clock, DELAYS, now } from '../../foundation/clock';
import type { Language } from '../../foundation/preferences';
import { keysTypedSoFarHandled } from '../../foundation/pendingKeys';
import { isNodeBusy } from '../cardModel';
import type { NodeCardProps } from '../nodeCardProps';
import type { GenerationPlan } from '../plan/useGenerationPlan';
import { readLiveNodeText } from '../plan/upstreamMedia';
import { aspectRatioChange } from '../settings-row/aspectRatio';
import type { PromptReferenceEditorHandle } from '../PromptReferenceEditor';
import { createGenerationGate } from './generationGate';
import { describeOverlay, elapsedSecondsOf } from './progressOverlay';
import { ResumeController } from './resumeController';
import {
  submitGeneration,
  type GenerationRequestMode,
  type SubmitEnvironment,
  type SubmitInput,
  type SubmitSinks,
} from './submitGeneration';

export interface CardGenerationArgs extends Pick<
  NodeCardProps,
  | 'onUpdateNode'
  | 'onUpdatePosition'
  | 'onContentChange'
  | 'onHistoryAdd'
  | 'onAssetAdd'
  | 'showToast'
  | 'getCurrentProjectId'
  | 'saveProjectNow'
  | 'sizeConfig'
> {
  node: CanvasNode;
  isDoodle: boolean;
  allNodes: readonly CanvasNode[];
  edges: readonly CanvasEdge[];
  models: readonly ModelDefinition[];
  plan: GenerationPlan;
  segments: readonly PromptSegment[];
  editorRef: RefObject<PromptReferenceEditorHandle | null>;
  currentProjectId: string;
  /** The height the card draws now. */
  currentHeight: number;
  /** Held by the card, whose plan stays active while a submit runs. */
  submitting: boolean;
  setSubmitting: (submitting: boolean) => void;
  lang: Language;
  t(key: string): string;
}

const THINK_TAG = /<think\b/i;

export function useCardGeneration(args: CardGenerationArgs) {
  const latest = useRef(args);
  useEffect(() => {
    latest.current = args;
  });
  const { submitting, setSubmitting } = args;
  const [gate] = useState(createGenerationGate);
  const [runStartedAt, setRunStartedAt] = useState<number | undefined>(undefined);

  const applyAspectRatio = useCallback((ratio: string, shortSide?: number) => {
    const { node, sizeConfig, currentHeight, onUpdateNode, onUpdatePosition } = latest.current;
    const change = aspectRatioChange(node, ratio, { currentHeight, sizeConfig, shortSide });
    if (!change) return;
    onUpdateNode(node.id, change.patch);
    onUpdatePosition(node.id, node.x, change.y);
  }, []);

  const env = useMemo((): SubmitEnvironment => {
    const sinks: SubmitSinks = {
      updateNode: (patch) => latest.current.onUpdateNode(latest.current.node.id, patch),
      changeContent: (content) => latest.current.onContentChange(content),
      addHistory: (entry) => latest.current.onHistoryAdd(entry),
      addAsset: (entry) => latest.current.onAssetAdd(entry),
      toast: (message) => latest.current.showToast(message),
      applyAspectRatio,
    };
    return {
      sinks,
      getCurrentProjectId: () => latest.current.getCurrentProjectId(),
      saveNow: () => latest.current.saveProjectNow(),
    };
  }, [applyAspectRatio]);

  const controller = useRef<ResumeController | null>(null);
  useEffect(() => {
    const created = new ResumeController({
      sinks: env.sinks,
      getCurrentProjectId: env.getCurrentProjectId,
      t: (key) => latest.current.t(key),
    });
    controller.current = created;
    return () => {
      created.dispose();
      if (controller.current === created) controller.current = null;
    };
  }, [env]);

  const { node, models, currentProjectId } = args;
  const chosenModel = args.plan.chosenModel;
  useEffect(() => {
    controller.current?.update({ node, models, chosenModel, submitting, projectId: currentProjectId });
  }, [node, models, chosenModel, submitting, currentProjectId, env]);

  /**
   * Runs a job that opens a media task of this node, as a submit does: the watchers leave the node
   * alone until it ends, so none of them takes the new task for a lost one. False when refused.
   */
  const runExclusive = useCallback(
    (job: () => Promise<void>) => gate.run(isNodeBusy(latest.current.node), setSubmitting, job),
    [gate, setSubmitting],
  );

  const requestGeneration = useCallback(
    async (mode: GenerationRequestMode = 'default', editSource = '') => {
      await runExclusive(async () => {
        setRunStartedAt(now());
        // keys typed before the press may reach the page after it: the editor is read once they have
        await keysTypedSoFarHandled();
        const current = latest.current;
        const editor = current.editorRef.current;
        const input: SubmitInput = {
          node: current.node,
          allNodes: current.allNodes,
          edges: current.edges,
          models: current.models,
          chosenModel: current.plan.chosenModel,
          options: current.plan.options,
          frames: current.plan.frames,
          referenceLimitMessage: current.plan.referenceLimitMessage,
          segments: current.segments,
          editorSegments: editor?.getSegments(),
          editorText: editor?.getPlainText(),
          projectId: current.currentProjectId,
          language: current.lang,
          t: current.t,
          nodeWidth: current.sizeConfig.nodeWidth,
          nodeHeight: current.sizeConfig.nodeHeight,
          collectUpstreamMedia: current.plan.collectUpstreamMedia,
          assignVideoReferenceRoles: current.plan.assignVideoReferenceRoles,
          readLiveText: readLiveNodeText,
        };
        await submitGeneration(input, env, mode, editSource);
      });
    },
    [runExclusive, env],
  );
  const continueCheckingTask = useCallback(() => controller.current?.continueChecking(), []);

  // A reasoning block left in a finished text answer is dropped from the node.
  const type = displayNodeType(node.type);
  const content = node.content ?? '';
  const finishedText = type === 'text' && node.generationStatus === 'success';
  useEffect(() => {
    if (!finishedText || !THINK_TAG.test(content)) return;
    const stripped = stripThinkBlocks(content);
    if (stripped && stripped !== content) latest.current.onContentChange(stripped);
  }, [finishedText, content]);

  const busy = isNodeBusy(node, submitting);
  const committing = useCommitting(busy, node.generationStatus === 'success');
  const elapsedSeconds = useElapsedSeconds(busy, node, runStartedAt);
  const overlay = describeOverlay({
    node,
    type: args.isDoodle ? 'doodle' : type,
    busy,
    committing,
    elapsedSeconds: busy ? elapsedSeconds : 0,
    lang: args.lang,
    t: args.t,
  });

  return {
    submitting,
    busy,
    requestGeneration,
    runExclusive,
    continueCheckingTask,
    applyAspectRatio,
    overlay,
    env,
  };
}

export type CardGeneration = ReturnType<typeof useCardGeneration>;

/** True for a moment after the job stopped with a success, while the result is written. */
function useCommitting(busy: boolean, succeeded: boolean): boolean {
  const [committing, setCommitting] = useState(false);
  const wasBusy = useRef(busy);
  useEffect(() => {
    const ended = wasBusy.current && !busy;
    wasBusy.current = busy;
    if (!ended || !succeeded) return;
    setCommitting(true);
    const timer = clock().setTimeout(() => setCommitting(false), DELAYS.generationCommitDisplay);
    return () => clock().clearTimeout(timer);
  }, [busy, succeeded]);
  return committing && !busy;
}

function useElapsedSeconds(busy: boolean, node: CanvasNode, runStartedAt: number | undefined): number {
  const [at, setAt] = useState(() => now());
  useEffect(() => {
    if (!busy) return;
    const timer = clock().setInterval(() => setAt(now()), DELAYS.generationElapsedTick);
    return () => clock().clearInterval(timer);
  }, [busy]);
  return elapsedSecondsOf(node, runStartedAt, at);
}
