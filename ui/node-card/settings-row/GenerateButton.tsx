// The Generate button: idle, busy with a submitted job, or asking to check the job it lost.
import { TEST_IDS } from '../../foundation/testIds';
import { Loader2, RefreshCw, Sparkles } from 'lucide-react';
import type { MouseEvent } from 'react';
import { useLanguage } from '../../foundation/language';
import { generateButtonState } from './settingsRules';

export interface GenerateButtonProps {
  busy: boolean;
  generationStatus: string | undefined;
  isLight: boolean;
  /** Starts a generation; absent while the card has none to offer. */
  onGenerate?: () => void;
  /** Follows the node's running job again instead of submitting anew. */
  onContinueChecking?: () => void;
}

export const GENERATE_TEXTS = {
  busyLabel: '生成任务已提交，处理中',
  busyTitle: '生成任务已提交，处理中；不会重复提交',
  attentionLabel: '继续查询原任务',
  attentionTitle: '继续查询原任务，不会重新提交或重复扣点',
  attentionText: '继续查询',
} as const;

export function GenerateButton({
  busy,
  generationStatus,
  isLight,
  onGenerate,
  onContinueChecking,
}: GenerateButtonProps) {
  const { t } = useLanguage();
  const state = generateButtonState(busy, generationStatus);
  const common = {
    type: 'button' as const,
    'data-testid': TEST_IDS.canvasNodeGenerate,
    'data-generation-state': state,
    className: 'flex h-8 shrink-0 items-center justify-center gap-1 rounded-full px-3 text-[12px] font-medium',
    // the prompt keeps the focus: keys typed before the press and handled after it still land there
    onMouseDown: (event: MouseEvent) => event.preventDefault(),
  };
  if (state === 'processing') {
    return (
      <button
        {...common}
        disabled
        aria-busy="true"
        aria-label={GENERATE_TEXTS.busyLabel}
        title={GENERATE_TEXTS.busyTitle}
        style={{ background: isLight ? '#cccccc' : '#555555', color: isLight ? '#1a1a1a' : '#ffffff', opacity: 0.7 }}
        onClick={(event) => event.stopPropagation()}
      >
        <Loader2 size={14} className="animate-spin" />
      </button>
    );
  }
  if (state === 'attention') {
    return (
      <button
        {...common}
        aria-label={GENERATE_TEXTS.attentionLabel}
        title={GENERATE_TEXTS.attentionTitle}
        style={{ background: '#b45309', color: '#ffffff' }}
        onClick={(event) => {
          event.stopPropagation();
          onContinueChecking?.();
        }}
      >
        <RefreshCw size={13} />
        {GENERATE_TEXTS.attentionText}
      </button>
    );
  }
  return (
    <button
      {...common}
      aria-label={t('generate')}
      title={t('generate')}
      style={{ background: isLight ? '#cccccc' : '#555555', color: isLight ? '#1a1a1a' : '#ffffff' }}
      onClick={(event) => {
        event.stopPropagation();
        onGenerate?.();
      }}
    >
      <Sparkles size={13} />
      {t('generate')}
    </button>
  );
}
