// The account shell: the workspace is drawn only while a cloud session exists.
import type { ReactNode } from 'react';
import { AccountBar } from './AccountBar';
import { AccountPanel } from './AccountPanel';
import { ConnectionLostScreen, StartupScreen } from './AccountScreens';
import { SessionRecoveryDialog } from './SessionRecoveryDialog';
import { NotRememberedNote, SignInCard } from './SignInCard';
import { useAccountSession } from './useAccountSession';

export function AccountShell({ children }: { children?: ReactNode }) {
  const { state, actions, activeStarCharge } = useAccountSession();

  if (state.isLoading) return <StartupScreen />;
  if (!state.session && state.sessionRecoveryError) {
    return (
      <ConnectionLostScreen
        text={state.sessionRecoveryError}
        onRetry={actions.retryStartup}
        onSwitchAccount={() => void actions.switchAccount()}
      />
    );
  }
  if (state.session) {
    // The children stay in the first place of the fragment, so the dialogs never remount the canvas.
    return (
      <>
        {children}
        {state.sessionRecoveryError && <SessionRecoveryDialog state={state} actions={actions} />}
        <AccountBar
          balance={state.session.starBalance}
          charge={activeStarCharge}
          onOpenBalance={actions.openAccountPanelFromBalance}
        />
        {state.showAccountPanel && <AccountPanel state={state} actions={actions} />}
        {state.showNotRememberedNote && <NotRememberedNote onDismiss={actions.dismissNotRememberedNote} />}
      </>
    );
  }
  return <SignInCard state={state} actions={actions} />;
}
