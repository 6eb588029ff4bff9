// Over the still-mounted canvas while the service does not take the login: retry or sign in again.
import { useRef } from 'react';
import { useBlockingDialog } from '../foundation/blockingDialog';
import { TEST_IDS } from '../foundation/testIds';
import { Z_INDEX } from '../foundation/zIndex';
import { SCREEN_TEXTS } from './accountTexts';
import { CARD_BACKGROUND, ErrorLine, PrimaryButton, SecondaryButton, TextField } from './formControls';
import type { AccountSessionControls } from './useAccountSession';

export function SessionRecoveryDialog({ state, actions }: Pick<AccountSessionControls, 'state' | 'actions'>) {
  const blockingRef = useRef<HTMLDivElement>(null);
  useBlockingDialog(blockingRef);
  const withLogin = state.showSessionRecoveryLogin;
  const primary = withLogin ? () => void actions.submitRecoveryLogin() : () => void actions.retrySession();
  const primaryText = state.isValidating
    ? SCREEN_TEXTS.recovering
    : withLogin
      ? SCREEN_TEXTS.recoveryLogin
      : SCREEN_TEXTS.retry;
  return (
    <div
      ref={blockingRef}
      className="fixed inset-0 flex items-center justify-center p-6"
      style={{ zIndex: Z_INDEX.sessionRecovery, background: 'rgba(0, 0, 0, 0.52)' }}
    >
      <section
        role="dialog"
        aria-modal="true"
        aria-label={SCREEN_TEXTS.recoveryTitle}
        data-testid={TEST_IDS.accountRecoveryDialog}
        className="flex w-[420px] max-w-full flex-col gap-4 rounded-2xl border border-white/10 p-6 text-neutral-100 shadow-2xl"
        style={{ background: CARD_BACKGROUND }}
      >
        <h2 className="text-lg font-semibold">{SCREEN_TEXTS.recoveryTitle}</h2>
        <p className="text-sm leading-6 text-neutral-200">{state.sessionRecoveryError}</p>
        <p className="text-xs leading-5 text-neutral-400">{SCREEN_TEXTS.recoveryNote}</p>
        {withLogin && (
          <>
            <TextField
              value={state.account}
              onChange={(value) => actions.setField('account', value)}
              placeholder={SCREEN_TEXTS.accountPlaceholder}
              autoComplete="username"
            />
            <TextField
              type="password"
              value={state.password}
              onChange={(value) => actions.setField('password', value)}
              placeholder={SCREEN_TEXTS.passwordPlaceholder}
              autoComplete="current-password"
              onEnter={primary}
            />
          </>
        )}
        <ErrorLine text={state.error} />
        <div className="flex gap-3">
          <PrimaryButton onClick={primary} disabled={state.isValidating}>
            {primaryText}
          </PrimaryButton>
          {!withLogin && (
            <SecondaryButton onClick={actions.showRecoveryLogin}>{SCREEN_TEXTS.showRecoveryLogin}</SecondaryButton>
          )}
        </div>
      </section>
    </div>
  );
}
