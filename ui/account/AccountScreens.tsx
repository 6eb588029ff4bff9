// The full-screen states of the account shell without a workspace: start-up and connection lost.
import { TEST_IDS } from '../foundation/testIds';
import { SCREEN_TEXTS } from './accountTexts';
import { CARD_BACKGROUND, PrimaryButton, SecondaryButton } from './formControls';

export function StartupScreen() {
  return (
    <div
      data-testid={TEST_IDS.accountStartup}
      className="flex h-screen items-center justify-center text-sm text-neutral-300"
      style={{ background: CARD_BACKGROUND }}
    >
      {SCREEN_TEXTS.startup}
    </div>
  );
}

export function ConnectionLostScreen({
  text,
  onRetry,
  onSwitchAccount,
}: {
  text: string;
  onRetry: () => void;
  onSwitchAccount: () => void;
}) {
  return (
    <div className="flex h-screen items-center justify-center bg-neutral-950 p-6">
      <section
        data-testid={TEST_IDS.accountConnectionLost}
        className="flex w-[420px] max-w-full flex-col gap-4 rounded-2xl border border-white/10 p-6 text-neutral-100 shadow-2xl"
        style={{ background: CARD_BACKGROUND }}
      >
        <h1 className="text-lg font-semibold">{SCREEN_TEXTS.connectionLostTitle}</h1>
        <p className="text-sm leading-6 text-neutral-300">{text}</p>
        <div className="flex gap-3">
          <PrimaryButton onClick={onRetry}>{SCREEN_TEXTS.retry}</PrimaryButton>
          <SecondaryButton onClick={onSwitchAccount}>{SCREEN_TEXTS.switchAccount}</SecondaryButton>
        </div>
      </section>
    </div>
  );
}
