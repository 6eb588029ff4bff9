// The log window. Loaded on demand; it draws only what it is given and touches no storage.
import { useBlockingDialog } from './blockingDialog';
import { useRef } from 'react';
import { X } from 'lucide-react';
import type { AppLogEntry, AppLogLevel } from './runtimeLog';
import { DATA_ATTRIBUTES, TEST_IDS } from './testIds';
import { Z_INDEX } from './zIndex';
import { ownEntry } from './ownEntry';
import { useDismissOnEscape } from './useDismissOnEscape';

export interface RuntimeLogsModalProps {
  isLight: boolean;
  appLogs: AppLogEntry[];
  latestError: AppLogEntry | null;
  onClose: () => void;
  onCopyLogs: () => void;
  onExportDiagnostics: () => void;
  onClearLogs: () => void;
}

const LEVEL_COLOURS: Record<AppLogLevel, { color: string; background: string }> = {
  error: { color: '#f87171', background: 'rgba(239,68,68,0.14)' },
  warn: { color: '#facc15', background: 'rgba(234,179,8,0.14)' },
  info: { color: '#60a5fa', background: 'rgba(59,130,246,0.14)' },
};

const MONOSPACE = 'ui-monospace, SFMono-Regular, Menlo, Monaco, Consolas, monospace';

const formatTime = (timestamp: number) =>
  new Date(timestamp).toLocaleString('zh-CN', {
    month: '2-digit',
    day: '2-digit',
    hour: '2-digit',
    minute: '2-digit',
    second: '2-digit',
    hour12: false,
  });

export function RuntimeLogsModal({
  isLight,
  appLogs,
  latestError,
  onClose,
  onCopyLogs,
  onExportDiagnostics,
  onClearLogs,
}: RuntimeLogsModalProps) {
  const blockingRef = useRef<HTMLDivElement>(null);
  useBlockingDialog(blockingRef);
  useDismissOnEscape(onClose);
  const panel = isLight
    ? {
        background: '#ffffff',
        color: '#18181b',
        muted: '#71717a',
        card: 'rgba(0,0,0,0.035)',
        border: 'rgba(0,0,0,0.08)',
      }
    : {
        background: '#121214',
        color: '#f4f4f5',
        muted: '#a1a1aa',
        card: 'rgba(255,255,255,0.04)',
        border: 'rgba(255,255,255,0.08)',
      };
  const buttonStyle = { border: `1px solid ${panel.border}`, color: panel.color };
  const empty = appLogs.length === 0;

  return (
    <div ref={blockingRef} className="contents">
      <div
        data-testid={TEST_IDS.runtimeLogsBackdrop}
        onClick={onClose}
        style={{
          position: 'fixed',
          inset: 0,
          zIndex: Z_INDEX.runtimeLogsBackdrop,
          background: 'rgba(0,0,0,0.55)',
          backdropFilter: 'blur(6px)',
        }}
      />
      <div
        role="dialog"
        aria-modal="true"
        aria-label="运行日志"
        data-testid={TEST_IDS.runtimeLogsModal}
        onClick={(event) => event.stopPropagation()}
        style={{
          position: 'fixed',
          left: '50%',
          top: '50%',
          transform: 'translate(-50%, -50%)',
          zIndex: Z_INDEX.runtimeLogsWindow,
          width: 'min(1040px, 88vw)',
          height: 'min(78vh, 760px)',
          borderRadius: 28,
          background: panel.background,
          color: panel.color,
          border: `1px solid ${panel.border}`,
          display: 'flex',
          flexDirection: 'column',
          overflow: 'hidden',
        }}
      >
        <header
          className="flex items-start justify-between gap-4 px-6 pt-5 pb-4"
          style={{ borderBottom: `1px solid ${panel.border}` }}
        >
          <div className="min-w-0">
            <h2 className="text-lg font-semibold">运行日志</h2>
            <p className="mt-1 truncate text-xs" style={{ color: panel.muted }}>
              {empty ? '暂无日志记录' : `${appLogs.length} 条日志，最近错误：${latestError?.message ?? '无'}`}
            </p>
          </div>
          <div className="flex shrink-0 items-center gap-2 text-xs">
            <button type="button" className="rounded-full px-3 py-1.5" style={buttonStyle} onClick={onCopyLogs}>
              复制日志
            </button>
            <button
              type="button"
              className="rounded-full px-3 py-1.5"
              style={buttonStyle}
              onClick={onExportDiagnostics}
            >
              导出诊断
            </button>
            <button type="button" className="rounded-full px-3 py-1.5" style={buttonStyle} onClick={onClearLogs}>
              清空
            </button>
            <button
              type="button"
              aria-label="关闭"
              className="rounded-full p-1.5"
              style={buttonStyle}
              onClick={onClose}
            >
              <X size={14} aria-hidden />
            </button>
          </div>
        </header>
        <div className="settings-scroll-area flex-1 overflow-y-auto px-6 py-4">
          {empty ? (
            <p className="py-10 text-center text-sm" style={{ color: panel.muted }}>
              运行时日志会显示在这里。
            </p>
          ) : (
            <ul className="flex flex-col gap-2.5">
              {appLogs.map((entry) => {
                const level = ownEntry(LEVEL_COLOURS, entry.level) ?? LEVEL_COLOURS.info;
                return (
                  <li
                    key={entry.id}
                    data-testid={TEST_IDS.runtimeLogEntry}
                    {...{ [DATA_ATTRIBUTES.logLevel]: entry.level }}
                    className="rounded-2xl px-4 py-3"
                    style={{ background: panel.card, border: `1px solid ${panel.border}` }}
                  >
                    <div className="flex items-start gap-2.5">
                      <span
                        className="shrink-0 rounded-full px-2 py-0.5 text-[11px] font-semibold uppercase"
                        style={{ color: level.color, background: level.background }}
                      >
                        {entry.category}
                      </span>
                      <span className="min-w-0 flex-1 text-sm break-words">{entry.message}</span>
                      <time className="shrink-0 text-[11px] tabular-nums" style={{ color: panel.muted }}>
                        {formatTime(entry.timestamp)}
                      </time>
                    </div>
                    <div className="mt-1 text-[11px] tracking-[0.2em] uppercase" style={{ color: panel.muted }}>
                      {entry.level}
                    </div>
                    {entry.details !== undefined && (
                      <pre
                        className="mt-2 rounded-xl px-3 py-2 text-[11px] leading-relaxed"
                        style={{
                          fontFamily: MONOSPACE,
                          whiteSpace: 'pre-wrap',
                          overflowWrap: 'anywhere',
                          background: panel.card,
                        }}
                      >
                        {entry.details}
                      </pre>
                    )}
                  </li>
                );
              })}
            </ul>
          )}
        </div>
      </div>
    </div>
  );
}
