// What the progress overlay of a card shows: the running job with its stage and bar, the result
// being written, a job waiting for the user, or the failure. Plain data; the view draws it.
import { describeGenerationProgress, isMediaTaskRecord } from '../../ai/mediaTask';
import type { CanvasNode } from '../../canvas/model';
import type { Language } from '../../foundation/preferences';

export interface OverlayInput {
  node: CanvasNode;
  /** The shown type ('doodle' for doodle nodes). */
  type: string;
  busy: boolean;
  committing: boolean;
  elapsedSeconds: number;
  lang: Language;
  t(key: string): string;
}

export type OverlayModel =
  | {
      kind: 'progress';
      title: string;
      corner: string;
      line: string;
      percent: number | null;
      determinate: boolean;
      stage: string;
      transition: string;
    }
  | { kind: 'attention'; title: string; message: string; button: string }
  | { kind: 'failed'; title: string; message: string };

const TEXTS = {
  zh: {
    ready: (label: string) => `${label}生成完成`,
    generating: (label: string) => `${label}生成中`,
    committing: '结果已返回，正在写入画布',
    waiting: (seconds: number) => `已等待 ${seconds}s · 结果返回前进度不会提前完成`,
    stageCommitting: '回填节点',
    stageProcessing: (kind: string) => `上游生成${kind === 'video' ? '视频' : kind === 'audio' ? '音频' : '内容'}`,
    stageSubmitting: '提交请求',
    attentionTitle: '任务等待确认',
    defaultError: '请检查提示词、点数或网络后重试。',
    continueChecking: '继续查询原任务',
    doodle: '涂鸦',
  },
  en: {
    ready: (label: string) => `${label} ready`,
    generating: (label: string) => `Generating ${label}`,
    committing: 'The result returned and is being written to the canvas.',
    waiting: (seconds: number) => `Waiting ${seconds}s · progress will not finish before the result returns.`,
    stageCommitting: 'Filling node',
    stageProcessing: () => 'Generating upstream',
    stageSubmitting: 'Submitting request',
    attentionTitle: 'Task needs attention',
    defaultError: 'Check the prompt, balance, or network and try again.',
    continueChecking: 'Continue checking',
    doodle: 'Doodle',
  },
} as const;

export const OVERLAY_TEXTS = TEXTS;

function typeLabel(type: string, lang: Language, t: (key: string) => string): string {
  if (type === 'doodle') return TEXTS[lang].doodle;
  if (type === 'text' || type === 'image' || type === 'video' || type === 'audio') return t(type);
  return 'AI';
}

/** The overlay of a card, or null when it shows none (3D nodes, idle and finished nodes). */
export function describeOverlay(input: OverlayInput): OverlayModel | null {
  const { node, type, lang, t } = input;
  if (type === '3d') return null;
  const texts = TEXTS[lang];
  if (input.busy || input.committing) {
    const task = isMediaTaskRecord(node.mediaTask) ? node.mediaTask : undefined;
    const kind = type === 'video' || type === 'audio' ? type : 'image';
    const progress = describeGenerationProgress({
      hasUpstreamTask: !!task?.taskId || task?.phase === 'processing' || node.generationStatus === 'processing',
      isCommittingResult: input.committing,
      providerProgressPercent: task?.providerProgressPercent,
    });
    const label = typeLabel(type, lang, t);
    const seconds = Math.max(0, Math.floor(input.elapsedSeconds));
    const percent = progress.percent === null ? null : Math.round(progress.percent);
    const stage =
      progress.stage === 'committing'
        ? texts.stageCommitting
        : progress.stage === 'processing'
          ? texts.stageProcessing(kind)
          : texts.stageSubmitting;
    return {
      kind: 'progress',
      title: input.committing ? texts.ready(label) : texts.generating(label),
      corner: percent === null ? `${seconds}s` : `${percent}%`,
      line: input.committing ? texts.committing : texts.waiting(seconds),
      percent,
      determinate: progress.isDeterminate,
      stage,
      transition: input.committing ? 'Pending → Success' : 'Pending → Processing',
    };
  }
  if (node.generationStatus === 'attention') {
    return {
      kind: 'attention',
      title: texts.attentionTitle,
      message: node.generationError || texts.defaultError,
      button: texts.continueChecking,
    };
  }
  if (node.generationStatus === 'failed') {
    return { kind: 'failed', title: t('genFailed'), message: node.generationError || texts.defaultError };
  }
  return null;
}

/** The seconds shown while a job runs: from the task's creation, else the run's start, else now. */
export function elapsedSecondsOf(node: CanvasNode, runStartedAt: number | undefined, at: number): number {
  const task = isMediaTaskRecord(node.mediaTask) ? node.mediaTask : undefined;
  const from = task?.createdAt ?? runStartedAt ?? at;
  return Math.max(0, Math.floor((at - from) / 1000));
}
