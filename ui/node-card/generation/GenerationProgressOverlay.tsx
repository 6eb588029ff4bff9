// The overlay centred on a card while its job runs, just after it finished, when it waits for
// the user, and after a failure. Only the waiting form takes the pointer (its button).
import { TEST_IDS } from '../../foundation/testIds';
import { Z_INDEX } from '../../foundation/zIndex';
import type { OverlayModel } from './progressOverlay';

export interface GenerationProgressOverlayProps {
  model: OverlayModel;
  nodeWidth: number;
  isLight: boolean;
  onContinueChecking: () => void;
}

/** The box is at least this wide, within what the card leaves around it. */
const minimumWidth = (nodeWidth: number) => Math.min(210, Math.max(150, nodeWidth - 52));
const FAILED_MAX_HEIGHT = 48;
const BAR_MOVE_MS = 700;

export function GenerationProgressOverlay({
  model,
  nodeWidth,
  isLight,
  onContinueChecking,
}: GenerationProgressOverlayProps) {
  // opaque: the card's placeholder icon sits at the same centre and showed through a translucent box
  const surface = isLight ? '#ffffff' : '#141414';
  const text = isLight ? '#1a1a1a' : '#f2f2f2';
  const muted = isLight ? 'rgba(0,0,0,0.55)' : 'rgba(255,255,255,0.6)';
  return (
    <div
      data-testid={TEST_IDS.canvasNodeGenerationOverlay}
      data-overlay-kind={model.kind}
      className="absolute top-1/2 left-1/2 flex w-max flex-col gap-1.5 rounded-xl px-3 py-2.5 text-[11px] shadow-lg"
      style={{
        transform: 'translate(-50%, -50%)',
        minWidth: minimumWidth(nodeWidth),
        maxWidth: Math.max(minimumWidth(nodeWidth), nodeWidth - 16),
        background: surface,
        color: text,
        zIndex: Z_INDEX.nodeGenerationOverlay,
        pointerEvents: model.kind === 'attention' ? 'auto' : 'none',
      }}
      onMouseDown={model.kind === 'attention' ? (event) => event.stopPropagation() : undefined}
    >
      {model.kind === 'progress' && (
        <>
          <div className="flex items-center justify-between gap-2 font-medium whitespace-nowrap">
            <span>{model.title}</span>
            <span className="tabular-nums">{model.corner}</span>
          </div>
          <div style={{ color: muted }}>{model.line}</div>
          <div
            className="relative h-1 overflow-hidden rounded-full"
            style={{ background: isLight ? 'rgba(0,0,0,0.08)' : 'rgba(255,255,255,0.12)' }}
          >
            {model.determinate ? (
              <div
                className="h-full rounded-full bg-blue-500"
                style={{ width: `${model.percent ?? 0}%`, transition: `width ${BAR_MOVE_MS}ms ease-out` }}
              />
            ) : (
              <div
                className="h-full w-1/3 rounded-full bg-blue-500"
                style={{ animation: 'zelk-task-indeterminate 1.35s ease-in-out infinite' }}
              />
            )}
          </div>
          <div className="flex items-center justify-between gap-2 whitespace-nowrap" style={{ color: muted }}>
            <span>{model.stage}</span>
            <span>{model.transition}</span>
          </div>
        </>
      )}
      {model.kind === 'attention' && (
        <>
          <div className="font-medium">{model.title}</div>
          <div style={{ color: muted }}>{model.message}</div>
          <button
            type="button"
            data-testid={TEST_IDS.canvasNodeContinueChecking}
            className="self-start rounded-md px-2 py-1 font-medium text-white"
            style={{ background: '#b45309' }}
            onClick={(event) => {
              event.stopPropagation();
              onContinueChecking();
            }}
          >
            {model.button}
          </button>
        </>
      )}
      {model.kind === 'failed' && (
        <>
          <div className="flex items-center gap-1.5 font-medium">
            <span aria-hidden className="inline-block h-2 w-2 rounded-full" style={{ background: '#f59e0b' }} />
            {model.title}
          </div>
          <div className="overflow-hidden" style={{ color: muted, maxHeight: FAILED_MAX_HEIGHT }}>
            {model.message}
          </div>
        </>
      )}
    </div>
  );
}
