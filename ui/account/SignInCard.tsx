// The sign-in card: login, registration, reset request and reset with a one-time code.
import { PRODUCT_TITLE } from '../foundation/product';
import { TEST_IDS } from '../foundation/testIds';
import { RESET_CODE_LENGTH, type SignInMode } from './accountRules';
import { SCREEN_TEXTS, SIGN_IN_TEXTS } from './accountTexts';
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
