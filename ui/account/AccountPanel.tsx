// "账户与安全": the signed-in account, its star movements and the password change with sign-out.
import { useRef } from 'react';
import { useBlockingDialog } from '../foundation/blockingDialog';
import { TEST_IDS } from '../foundation/testIds';
import { Z_INDEX } from '../foundation/zIndex';
import { PASSWORD_CHANGE_TEXTS, SCREEN_TEXTS } from './accountTexts';
import { CARD_BACKGROUND, ErrorLine, PrimaryButton, SecondaryButton, TextField } from './formControls';
import { StarTransactionSection } from './StarTransactionSection';
import type { AccountSessionControls } from './useAccountSession';

function PasswordChangeSection({ state, actions }: Pick<AccountSessionControls, 'state' | 'actions'>) {
  return (
    <form
      className="flex flex-col gap-3"
      aria-label={PASSWORD_CHANGE_TEXTS.submit}
      onSubmit={(event) => {
        event.preventDefault();
        // the button is disabled while a change runs; Enter in a field must not start a second one
        if (!state.isChangingPassword) void actions.submitPasswordChange();
      }}
    >
      <h3 className="text-sm font-medium text-neutral-200">{PASSWORD_CHANGE_TEXTS.submit}</h3>
      <TextField
        type="password"
        value={state.currentPassword}
        onChange={(value) => actions.setField('currentPassword', value)}
        placeholder={PASSWORD_CHANGE_TEXTS.current}
        autoComplete="current-password"
      />
      <TextField
        type="password"
        value={state.newPassword}
        onChange={(value) => actions.setField('newPassword', value)}
        placeholder={PASSWORD_CHANGE_TEXTS.next}
        autoComplete="new-password"
      />
      <TextField
        type="password"
        value={state.confirmNewPassword}
        onChange={(value) => actions.setField('confirmNewPassword', value)}
        placeholder={PASSWORD_CHANGE_TEXTS.confirm}
        autoComplete="new-password"
      />
      <p className="text-xs leading-5 text-neutral-400">{PASSWORD_CHANGE_TEXTS.note}</p>
      <ErrorLine text={state.error} />
      <div className="flex gap-3">
        <SecondaryButton onClick={() => void actions.signOut()}>{SCREEN_TEXTS.signOut}</SecondaryButton>
        <PrimaryButton submitsForm disabled={state.isChangingPassword}>
          {state.isChangingPassword ? PASSWORD_CHANGE_TEXTS.working : PASSWORD_CHANGE_TEXTS.submit}
        </PrimaryButton>
      </div>
    </form>
  );
}

export function AccountPanel({ state, actions }: Pick<AccountSessionControls, 'state' | 'actions'>) {
  const backdropRef = useRef<HTMLDivElement>(null);
  useBlockingDialog(backdropRef);
  return (
    <div
      ref={backdropRef}
      data-testid={TEST_IDS.accountPanelBackdrop}
      className="fixed inset-0 flex items-center justify-center p-6"
      style={{ zIndex: Z_INDEX.accountPanel, background: 'rgba(0, 0, 0, 0.52)' }}
      onPointerDown={(event) => {
        if (event.target === event.currentTarget) actions.closeAccountPanel();
      }}
    >
      <section
        role="dialog"
        aria-modal="true"
        aria-label={SCREEN_TEXTS.panelTitle}
        data-testid={TEST_IDS.accountPanel}
        className="flex max-h-full w-[560px] max-w-full flex-col gap-5 overflow-y-auto rounded-2xl border border-white/10 p-6 text-neutral-100 shadow-2xl"
        style={{ background: CARD_BACKGROUND }}
      >
        <header className="flex items-start justify-between gap-4">
          <div>
            <h2 className="text-lg font-semibold">{SCREEN_TEXTS.panelTitle}</h2>
            <p className="mt-1 text-sm text-neutral-400">{state.session?.user.account}</p>
          </div>
          <button
            type="button"
            aria-label={SCREEN_TEXTS.close}
            onClick={actions.closeAccountPanel}
            className="rounded-md px-2 text-lg leading-none text-neutral-400 hover:bg-white/10 hover:text-neutral-100"
          >
            ×
          </button>
        </header>
        <StarTransactionSection state={state} onRefresh={() => void actions.loadStarTransactions()} />
        <PasswordChangeSection state={state} actions={actions} />
      </section>
    </div>
  );
}
