// The project lock dialog (set, replace or remove the current project's password) and the unlock
// prompt of a locked project.
import { useRef, type FormEvent, type ReactNode } from 'react';
import { useBlockingDialog } from '../foundation/blockingDialog';
import { Z_INDEX } from '../foundation/zIndex';
import { useDismissOnEscape } from '../foundation/useDismissOnEscape';

export const PROJECT_LOCK_DIALOG_TEST_ID = 'project-lock-dialog';
export const PROJECT_UNLOCK_DIALOG_TEST_ID = 'project-unlock-dialog';

export const PROJECT_LOCK_TEXTS = {
  lockTitle: '当前项目加锁',
  lockHint: '为当前项目设置一个本地密码，重新进入该项目时需要解锁。',
  replacePlaceholder: '输入新密码以覆盖',
  passwordPlaceholder: '输入项目密码',
  removePassword: '移除密码',
  cancel: '取消',
  save: '保存',
  unlockTitle: '解锁项目',
  unlock: '解锁',
  unlockText: (name: string) => `项目“${name}”已加锁，请输入密码继续。`,
} as const;

/** The small dialogs' card over its blurred backdrop; it blocks the page behind it. */
export function DialogCard(props: {
  isLight: boolean;
  testId: string;
  title: string;
  backdrop: string;
  onBackdrop?(): void;
  /** Given, the card is a form: Enter in its field and its submit button both call it. */
  onSubmit?(): void;
  children: ReactNode;
}) {
  const { isLight, onSubmit } = props;
  const backdropRef = useRef<HTMLDivElement>(null);
  // first, so that the card's own Escape below counts as opened above the page
  useBlockingDialog(backdropRef);
  // a dialog its backdrop closes is closed by Escape as well; the unlock prompt is neither
  useDismissOnEscape(props.onBackdrop);
  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    onSubmit?.();
  };
  const className = `flex w-[420px] max-w-[88vw] flex-col gap-3 p-6 shadow-2xl ${
    isLight ? 'bg-white text-neutral-900' : 'bg-neutral-900 text-neutral-100'
  }`;
  const card = {
    role: 'dialog',
    'aria-modal': true,
    'aria-label': props.title,
    'data-testid': props.testId,
    className,
    style: { borderRadius: 28, zIndex: Z_INDEX.smallDialog },
  } as const;
  const content = (
    <>
      <h2 className="text-base font-semibold">{props.title}</h2>
      {props.children}
    </>
  );
  return (
    <div
      ref={backdropRef}
      className="fixed inset-0 flex items-center justify-center backdrop-blur-sm"
      style={{ background: props.backdrop, zIndex: Z_INDEX.smallDialogBackdrop }}
      onMouseDown={(event) => {
        event.stopPropagation();
        if (event.target === event.currentTarget) props.onBackdrop?.();
      }}
    >
      {onSubmit ? (
        <form {...card} noValidate onSubmit={submit}>
          {content}
        </form>
      ) : (
        <div {...card}>{content}</div>
      )}
    </div>
  );
}

function PasswordField(props: {
  isLight: boolean;
  hint: string;
  autoComplete: string;
  label: string;
  value: string;
  placeholder: string;
  onChange(value: string): void;
}) {
  const { isLight } = props;
  return (
    <>
      <p className={`text-sm ${isLight ? 'text-neutral-500' : 'text-neutral-400'}`}>{props.hint}</p>
      <input
        autoFocus
        type="password"
        autoComplete={props.autoComplete}
        aria-label={props.label}
        value={props.value}
        placeholder={props.placeholder}
        onChange={(event) => props.onChange(event.target.value)}
        className={`w-full rounded-xl border px-3 py-2 text-sm outline-none ${
          isLight ? 'border-black/10 bg-black/[0.03]' : 'border-white/10 bg-white/5'
        }`}
      />
    </>
  );
}
export const secondaryButton = (isLight: boolean) =>
  `rounded-xl px-4 py-2 text-sm ${isLight ? 'hover:bg-black/5' : 'hover:bg-white/10'}`;
export const primaryButton = 'rounded-xl bg-blue-600 px-4 py-2 text-sm text-white hover:bg-blue-500';

export interface ProjectLockDialogProps {
  isLight: boolean;
  passwordDraft: string;
  setPasswordDraft(value: string): void;
  isLocked: boolean;
  onClose(): void;
  onRemovePassword(): void;
  onSavePassword(): void;
}

export function ProjectLockDialog(props: ProjectLockDialogProps) {
  const { isLight, isLocked } = props;
  const T = PROJECT_LOCK_TEXTS;
  return (
    <DialogCard
      isLight={isLight}
      testId={PROJECT_LOCK_DIALOG_TEST_ID}
      title={T.lockTitle}
      backdrop="rgba(0,0,0,0.35)"
      onBackdrop={props.onClose}
      onSubmit={props.onSavePassword}
    >
      <PasswordField
        isLight={isLight}
        hint={T.lockHint}
        autoComplete="new-password"
        label={T.lockTitle}
        value={props.passwordDraft}
        placeholder={isLocked ? T.replacePlaceholder : T.passwordPlaceholder}
        onChange={props.setPasswordDraft}
      />
      <div className="mt-2 flex items-center justify-between gap-2">
        <button
          type="button"
          disabled={!isLocked}
          onClick={props.onRemovePassword}
          className="rounded-xl px-3 py-2 text-sm text-red-500 hover:bg-red-500/10 disabled:cursor-not-allowed disabled:opacity-40"
        >
          {T.removePassword}
        </button>
        <span className="flex gap-2">
          <button type="button" onClick={props.onClose} className={secondaryButton(isLight)}>
            {T.cancel}
          </button>
          <button type="submit" className={primaryButton}>
            {T.save}
          </button>
        </span>
      </div>
    </DialogCard>
  );
}

export interface ProjectUnlockDialogProps {
  isLight: boolean;
  /** As shown (untitled names already replaced). */
  projectName: string;
  passwordDraft: string;
  setPasswordDraft(value: string): void;
  mode: 'switch' | 'initial';
  onCancel(): void;
  onUnlock(): void;
}

export function ProjectUnlockDialog(props: ProjectUnlockDialogProps) {
  const { isLight } = props;
  const T = PROJECT_LOCK_TEXTS;
  return (
    <DialogCard
      isLight={isLight}
      testId={PROJECT_UNLOCK_DIALOG_TEST_ID}
      title={T.unlockTitle}
      backdrop="rgba(0,0,0,0.6)"
      onSubmit={props.onUnlock}
    >
      <PasswordField
        isLight={isLight}
        hint={T.unlockText(props.projectName)}
        autoComplete="current-password"
        label={T.unlockTitle}
        value={props.passwordDraft}
        placeholder={T.passwordPlaceholder}
        onChange={props.setPasswordDraft}
      />
      <div className="mt-2 flex justify-end gap-2">
        {props.mode === 'switch' && (
          <button type="button" onClick={props.onCancel} className={secondaryButton(isLight)}>
            {T.cancel}
          </button>
        )}
        <button type="submit" className={primaryButton}>
          {T.unlock}
        </button>
      </div>
    </DialogCard>
  );
}
