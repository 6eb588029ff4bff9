// The confirmation a held window close leads to: where the project is kept (the folder the account
// menu names), the last save error, and "save and close" or "cancel".
import { useRef } from 'react';
import { useBlockingDialog } from '../../foundation/blockingDialog';
import { TEST_IDS } from '../../foundation/testIds';
import { Z_INDEX } from '../../foundation/zIndex';

export interface ExitConfirmDialogProps {
  isOpen: boolean;
  isLight: boolean;
  /** The folder the project is kept in, the app-local workspace included. */
  savePath: string | null;
  /** Whether the user chose a save folder; without one the dialog says so and offers to choose. */
  hasSaveFolder: boolean;
  error: string | null;
  title: string;
  savePathLabel: string;
  saveAndCloseLabel: string;
  cancelLabel: string;
  onConfigurePath(): void;
  onSaveAndClose(): void;
  onCancel(): void;
}

export const EXIT_CONFIRM_TEXTS = {
  noSavePath: '未配置磁盘保存目录，当前将使用应用本地持久化保存。',
  noSavePathHint: '现在仍会先保存当前项目，再退出；如果你希望素材和项目文件落到可见目录，再去设置里配置保存路径。',
  configurePath: '去配置路径',
} as const;

export function ExitConfirmDialog(props: ExitConfirmDialogProps) {
  const { isOpen, isLight, savePath, hasSaveFolder, error, title, savePathLabel, saveAndCloseLabel, cancelLabel } =
    props;
  const backdropRef = useRef<HTMLDivElement>(null);
  useBlockingDialog(backdropRef, isOpen);
  if (!isOpen) return null;
  const panel = isLight ? 'bg-white text-neutral-900' : 'bg-neutral-900 text-neutral-100';
  const muted = isLight ? 'text-neutral-500' : 'text-neutral-400';
  return (
    <div
      ref={backdropRef}
      className="fixed inset-0 flex items-center justify-center bg-black/50"
      style={{ zIndex: Z_INDEX.exitConfirm }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-label={title}
        data-testid={TEST_IDS.exitConfirmDialog}
        className={`w-[420px] rounded-2xl p-6 shadow-2xl ${panel}`}
      >
        <h2 className="text-base font-semibold">{title}</h2>
        {savePath && (
          <p data-testid={TEST_IDS.exitConfirmSavePath} className={`mt-3 text-sm break-all ${muted}`}>
            {`${savePathLabel}: ${savePath}`}
          </p>
        )}
        {!hasSaveFolder && (
          <div className={`mt-3 space-y-2 text-sm ${muted}`}>
            <p>{EXIT_CONFIRM_TEXTS.noSavePath}</p>
            <p>{EXIT_CONFIRM_TEXTS.noSavePathHint}</p>
          </div>
        )}
        {error && (
          <p role="alert" data-testid={TEST_IDS.exitConfirmError} className="mt-3 text-sm text-red-500">
            {error}
          </p>
        )}
        <div className="mt-6 flex justify-end gap-2">
          {!hasSaveFolder && (
            <button
              type="button"
              data-testid={TEST_IDS.exitConfirmConfigurePath}
              onClick={props.onConfigurePath}
              className="rounded-lg px-3 py-1.5 text-sm hover:bg-black/10"
            >
              {EXIT_CONFIRM_TEXTS.configurePath}
            </button>
          )}
          <button
            type="button"
            data-testid={TEST_IDS.exitConfirmCancel}
            onClick={props.onCancel}
            className="rounded-lg px-3 py-1.5 text-sm hover:bg-black/10"
          >
            {cancelLabel}
          </button>
          <button
            type="button"
            data-testid={TEST_IDS.exitConfirmSaveAndClose}
            onClick={props.onSaveAndClose}
            className="rounded-lg bg-blue-600 px-3 py-1.5 text-sm text-white hover:bg-blue-500"
          >
            {saveAndCloseLabel}
          </button>
        </div>
      </div>
    </div>
  );
}
