// The sign-in card: login, registration, reset request and reset with a one-time code; and the note
// said once after a sign-in that will not be remembered.
import { useEffect, useRef } from 'react';
import { clock } from '../foundation/clock';
import { PRODUCT_TITLE } from '../foundation/product';
import { TEST_IDS } from '../foundation/testIds';
import { Z_INDEX } from '../foundation/zIndex';
import { RESET_CODE_LENGTH, type SignInMode } from './accountRules';
import { NOT_REMEMBERED_TEXTS, SCREEN_TEXTS, SIGN_IN_TEXTS } from './accountTexts';
import { CARD_BACKGROUND, ErrorLine, InfoLine, PrimaryButton, TextField } from './formControls';
import type { AccountSessionControls } from './useAccountSession';

function ModeLink({ children, onClick }: { children: string; onClick: () => void }) {
  return (
    <button type="button" onClick={onClick} className="text-xs text-sky-300 hover:text-sky-200">
      {children}
    </button>
  );
}

export function SignInCard({ state, actions }: Pick<AccountSessionControls, 'state' | 'actions'>) {
  const { mode } = state;
  const submit: Record<SignInMode, () => void> = {
    login: () => void actions.submitCredentials(),
    register: () => void actions.submitCredentials(),
    forgot: () => void actions.submitResetRequest(),
    reset: () => void actions.submitResetCompletion(),
  };
  // Enter in any field and the button are one submit; while it runs, neither starts another
  const onSubmit = () => {
    if (!state.isValidating) submit[mode]();
  };

  return (
    <div className="flex min-h-screen items-center justify-center bg-neutral-950 p-6">
      <section
        data-testid={TEST_IDS.accountSignInCard}
        data-mode={mode}
        className="flex w-[420px] max-w-full flex-col gap-4 rounded-2xl border border-white/10 p-7 text-neutral-100 shadow-2xl"
        style={{ background: CARD_BACKGROUND }}
      >
        <header className="flex items-center gap-3">
          <img src="/logo.svg" alt="" className="h-10 w-10" />
          <div>
            <h1 className="text-lg font-semibold">{PRODUCT_TITLE}</h1>
            <p className="text-xs text-neutral-400">{SIGN_IN_TEXTS.subtitle}</p>
          </div>
        </header>
        <p className="text-sm leading-6 text-neutral-300">{SIGN_IN_TEXTS.intro[mode]}</p>
        {!state.signInRemembered && (
          <p
            data-testid={TEST_IDS.accountNotRemembered}
            className="rounded-lg border border-amber-300/30 bg-amber-400/10 px-3 py-2 text-xs leading-5 text-amber-100"
          >
            {NOT_REMEMBERED_TEXTS.card}
          </p>
        )}

        <TextField
          value={state.account}
          onChange={(value) => actions.setField('account', value)}
          placeholder={SCREEN_TEXTS.accountPlaceholder}
          autoComplete="username"
          onEnter={onSubmit}
        />
        {mode === 'reset' && (
          <TextField
            value={state.resetCode}
            onChange={(value) => actions.setField('resetCode', value)}
            placeholder={SIGN_IN_TEXTS.codePlaceholder}
            inputMode="numeric"
            autoComplete="one-time-code"
            maxLength={RESET_CODE_LENGTH}
            onEnter={onSubmit}
          />
        )}
        {mode !== 'forgot' && (
          <TextField
            type="password"
            value={state.password}
            onChange={(value) => actions.setField('password', value)}
            placeholder={mode === 'reset' ? SIGN_IN_TEXTS.newPasswordPlaceholder : SCREEN_TEXTS.passwordPlaceholder}
            autoComplete={mode === 'login' ? 'current-password' : 'new-password'}
            onEnter={onSubmit}
          />
        )}
        {(mode === 'register' || mode === 'reset') && (
          <TextField
            type="password"
            value={state.confirmPassword}
            onChange={(value) => actions.setField('confirmPassword', value)}
            placeholder={mode === 'reset' ? SIGN_IN_TEXTS.confirmNewPlaceholder : SIGN_IN_TEXTS.confirmPlaceholder}
            autoComplete="new-password"
            onEnter={onSubmit}
          />
        )}

        <InfoLine text={state.accountMessage} />
        <ErrorLine text={state.error} />
        <PrimaryButton onClick={onSubmit} disabled={state.isValidating} testId={TEST_IDS.accountSubmit}>
          {state.isValidating ? SIGN_IN_TEXTS.working : SIGN_IN_TEXTS.submit[mode]}
        </PrimaryButton>

        <nav className="flex items-center justify-between">
          {mode === 'login' ? (
            <>
              <ModeLink onClick={() => actions.switchMode('register')}>{SIGN_IN_TEXTS.toRegister}</ModeLink>
              <ModeLink onClick={() => actions.switchMode('forgot')}>{SIGN_IN_TEXTS.toForgot}</ModeLink>
            </>
          ) : (
            <ModeLink onClick={() => actions.switchMode('login')}>{SIGN_IN_TEXTS.backToLogin}</ModeLink>
          )}
        </nav>
        <footer className="text-[11px] leading-5 text-neutral-500">{SIGN_IN_TEXTS.footer}</footer>
      </section>
    </div>
  );
}

/** How long the note after a sign-in stays unless closed. */
export const NOT_REMEMBERED_NOTE_MS = 12_000;

/** Below the account bar; only its button takes the pointer, so the canvas under it stays usable. */
export function NotRememberedNote({ onDismiss }: { onDismiss: () => void }) {
  // the shell's actions are new on every render: the timer runs once, from the first
  const dismiss = useRef(onDismiss);
  useEffect(() => {
    dismiss.current = onDismiss;
  });
  useEffect(() => {
    const timer = clock().setTimeout(() => dismiss.current(), NOT_REMEMBERED_NOTE_MS);
    return () => clock().clearTimeout(timer);
  }, []);
  return (
    <div
      role="status"
      data-testid={TEST_IDS.accountNotRemembered}
      className="fixed flex max-w-[360px] items-start gap-3 rounded-lg border border-amber-300/30 bg-neutral-900/95 px-3 py-2 text-xs leading-5 text-amber-100 shadow-xl"
      style={{ top: 58, right: 20, zIndex: Z_INDEX.accountBar, pointerEvents: 'none' }}
    >
      <span>{NOT_REMEMBERED_TEXTS.afterSignIn}</span>
      <button
        type="button"
        onClick={onDismiss}
        className="min-h-6 shrink-0 rounded px-2 text-sky-300 hover:text-sky-200"
        style={{ pointerEvents: 'auto' }}
      >
        {NOT_REMEMBERED_TEXTS.dismiss}
      </button>
    </div>
  );
}
