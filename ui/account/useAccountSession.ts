// The account shell's state and its session lifecycle: start-up, silent and visible refresh, resume,
// the six-hour timer, the expired-session recovery, sign-out, the account forms, the balance with its
// charge queue and the transaction list.
import { useCallback, useEffect, useRef, useState } from 'react';
import { clock, DELAYS, now } from '../foundation/clock';
import { isCloudSessionRemembered } from '../foundation/cloudToken';
import {
  changePassword,
  clearCloudCredentials,
  completePasswordReset,
  fetchCurrentAccount,
  fetchStarBalance,
  fetchStarTransactions,
  hasCloudToken,
  isCloudApiError,
  loginAccount,
  readCachedAccountSession,
  registerAccount,
  requestPasswordReset,
  toAccountSession,
  type AccountSession,
  type StarTransaction,
} from '../foundation/cloud';
import { WINDOW_EVENTS } from '../foundation/events';
import { LOG_CATEGORIES } from '../foundation/logCategories';
import { logWarn } from '../foundation/runtimeLog';
import {
  accountErrorText,
  checkCredentials,
  checkPasswordChange,
  checkResetCompletion,
  FORM_ERRORS,
  isValidAccount,
  sanitizeResetCodeInput,
  type SignInMode,
} from './accountRules';
import { INFO_TEXTS, SESSION_TEXTS, TRANSACTION_TEXTS } from './accountTexts';
import { saveCurrentProjectBeforeAccountChange } from './currentProjectSave';
import { loweredBalance, starChargeBalanceAfter } from './starChargeQueue';
import { readStarTransactions } from './starTransactions';
import { useStarChargeQueue } from './useStarChargeQueue';

export const SKIPPED_TRANSACTIONS_WARNING = 'Skipped unreadable star transactions';

export interface AccountShellState {
  session: AccountSession | null;
  mode: SignInMode;
  account: string;
  password: string;
  confirmPassword: string;
  resetCode: string;
  /** the error line of the form, panel or dialog */
  error: string;
  /** the information line of the sign-in card */
  accountMessage: string;
  /** false when a sign-in ends when the application quits (no keychain answered) */
  signInRemembered: boolean;
  /** the once-said note after a sign-in that will not be remembered, until it goes */
  showNotRememberedNote: boolean;
  /** non-empty while the session needs recovery */
  sessionRecoveryError: string;
  showSessionRecoveryLogin: boolean;
  isLoading: boolean;
  isValidating: boolean;
  isRefreshingBalance: boolean;
  showAccountPanel: boolean;
  currentPassword: string;
  newPassword: string;
  confirmNewPassword: string;
  isChangingPassword: boolean;
  starTransactions: StarTransaction[];
  isLoadingStarTransactions: boolean;
  starTransactionsError: string;
}

export type AccountFormField =
  'account' | 'password' | 'confirmPassword' | 'resetCode' | 'currentPassword' | 'newPassword' | 'confirmNewPassword';

type StatePatch = Partial<AccountShellState> | ((previous: AccountShellState) => Partial<AccountShellState>);

function initialState(): AccountShellState {
  // The token is read before the shell mounts: without one there is no session to load, so the
  // first render is already the sign-in card (what loading would end in), not the start-up screen.
  const signedOut = !hasCloudToken();
  return {
    session: signedOut ? null : readCachedAccountSession(),
    mode: 'login',
    account: '',
    password: '',
    confirmPassword: '',
    resetCode: '',
    error: '',
    accountMessage: '',
    signInRemembered: isCloudSessionRemembered(),
    showNotRememberedNote: false,
    sessionRecoveryError: '',
    showSessionRecoveryLogin: false,
    isLoading: !signedOut,
    isValidating: false,
    isRefreshingBalance: false,
    showAccountPanel: false,
    currentPassword: '',
    newPassword: '',
    confirmNewPassword: '',
    isChangingPassword: false,
    starTransactions: [],
    isLoadingStarTransactions: false,
    starTransactionsError: '',
  };
}

/** The account field keeps what the user typed, else takes the session's account. */
const filledAccount = (state: AccountShellState) => state.account || state.session?.user.account || '';

const isUnauthorized = (error: unknown) => isCloudApiError(error) && error.status === 401;

const userIdOf = (session: AccountSession | null) => session?.user.id ?? null;

export function useAccountSession() {
  const [state, setState] = useState(initialState);
  // Event handlers and timers read these instead of a render's state, which may be stale for them.
  const sessionRef = useRef(state.session);
  const lastSessionRefreshAt = useRef(0);
  const balanceRefreshRunning = useRef(false);
  const transactionLoadRunning = useRef(false);
  const signingOut = useRef(false);
  const notRememberedSaid = useRef(false);

  const patch = useCallback((update: StatePatch) => {
    setState((previous) => ({ ...previous, ...(typeof update === 'function' ? update(previous) : update) }));
  }, []);

  const setSession = useCallback(
    (session: AccountSession | null) => {
      const sameUser = userIdOf(sessionRef.current) === userIdOf(session);
      sessionRef.current = session;
      // another account's movements are never shown to the next one
      patch(sameUser ? { session } : { session, starTransactions: [], starTransactionsError: '' });
    },
    [patch],
  );

  const loadSession = useCallback(async () => {
    try {
      const answer = await fetchCurrentAccount();
      if (answer) {
        lastSessionRefreshAt.current = now();
        setSession(toAccountSession(answer));
        patch({ error: '', accountMessage: '', sessionRecoveryError: '', showSessionRecoveryLogin: false });
      } else {
        setSession(null);
      }
    } catch (error) {
      const session = sessionRef.current ?? readCachedAccountSession();
      setSession(session);
      const unauthorized = isUnauthorized(error);
      if (session) {
        patch((previous) => ({
          sessionRecoveryError: unauthorized
            ? SESSION_TEXTS.startUnauthorizedWithSession
            : SESSION_TEXTS.startOfflineWithSession,
          showSessionRecoveryLogin: unauthorized,
          account: unauthorized ? filledAccount(previous) : previous.account,
        }));
      } else {
        patch({
          sessionRecoveryError: unauthorized
            ? SESSION_TEXTS.startUnauthorizedWithoutSession
            : SESSION_TEXTS.startOfflineWithoutSession,
        });
      }
    } finally {
      patch({ isLoading: false });
    }
  }, [patch, setSession]);

  const refreshSession = useCallback(
    async (silent: boolean) => {
      if (!silent) patch({ isValidating: true, error: '' });
      try {
        const answer = await fetchCurrentAccount();
        if (answer) {
          lastSessionRefreshAt.current = now();
          setSession(toAccountSession(answer));
          patch({ sessionRecoveryError: '', showSessionRecoveryLogin: false, accountMessage: '', error: '' });
        }
      } catch (error) {
        const unauthorized = isUnauthorized(error);
        patch((previous) => ({
          sessionRecoveryError: unauthorized ? SESSION_TEXTS.refreshUnauthorized : SESSION_TEXTS.refreshOffline,
          showSessionRecoveryLogin: unauthorized,
          account: filledAccount(previous),
        }));
      } finally {
        patch({ isValidating: false });
      }
    },
    [patch, setSession],
  );

  const refreshBalanceSilently = useCallback(async () => {
    if (!sessionRef.current || balanceRefreshRunning.current) return;
    const userId = userIdOf(sessionRef.current);
    balanceRefreshRunning.current = true;
    patch({ isRefreshingBalance: true });
    try {
      const starBalance = await fetchStarBalance();
      // an answer for an account that signed out or switched meanwhile is dropped
      if (sessionRef.current && userIdOf(sessionRef.current) === userId) {
        setSession({ ...sessionRef.current, starBalance });
      }
    } catch {
      // a failed refresh keeps the shown balance and says nothing
    } finally {
      balanceRefreshRunning.current = false;
      patch({ isRefreshingBalance: false });
    }
  }, [patch, setSession]);

  const loadStarTransactions = useCallback(async () => {
    if (!sessionRef.current || transactionLoadRunning.current) return;
    const userId = userIdOf(sessionRef.current);
    const current = () => userIdOf(sessionRef.current) === userId;
    transactionLoadRunning.current = true;
    patch({ isLoadingStarTransactions: true, starTransactionsError: '' });
    try {
      const { rows, skipped } = readStarTransactions(await fetchStarTransactions());
      if (skipped > 0) logWarn(LOG_CATEGORIES.runtime, SKIPPED_TRANSACTIONS_WARNING, { skipped });
      if (current()) patch({ starTransactions: rows });
    } catch (error) {
      const message = error instanceof Error && error.message ? error.message : TRANSACTION_TEXTS.loadFailed;
      if (current()) patch({ starTransactionsError: message });
    } finally {
      transactionLoadRunning.current = false;
      patch({ isLoadingStarTransactions: false });
    }
  }, [patch]);

  const { activeStarCharge, pushStarCharge } = useStarChargeQueue(refreshBalanceSilently);

  const onStarCharge = useCallback(
    (event: Event) => {
      const detail = (event as CustomEvent).detail;
      if (!pushStarCharge('charge', detail)) return;
      const balanceAfter = starChargeBalanceAfter(detail);
      const session = sessionRef.current;
      if (balanceAfter !== undefined && session) {
        setSession({ ...session, starBalance: loweredBalance(session.starBalance, balanceAfter) });
      }
    },
    [pushStarCharge, setSession],
  );

  const onStarRefund = useCallback(
    (event: Event) => void pushStarCharge('refund', (event as CustomEvent).detail),
    [pushStarCharge],
  );

  const resume = useCallback(() => {
    if (!sessionRef.current) return;
    if (now() - lastSessionRefreshAt.current >= DELAYS.accountSessionResume) void refreshSession(true);
    else void refreshBalanceSilently();
  }, [refreshBalanceSilently, refreshSession]);

  const onSessionExpired = useCallback(() => {
    patch((previous) => ({
      sessionRecoveryError: SESSION_TEXTS.expired,
      showSessionRecoveryLogin: true,
      account: filledAccount(previous),
      accountMessage: '',
      error: '',
    }));
  }, [patch]);

  const signOut = useCallback(async () => {
    if (signingOut.current) return;
    signingOut.current = true;
    try {
      await saveCurrentProjectBeforeAccountChange();
      clearCloudCredentials();
      setSession(null);
      // A recovery text would turn the sign-in card into the connection-lost screen.
      patch({
        mode: 'login',
        password: '',
        confirmPassword: '',
        currentPassword: '',
        newPassword: '',
        confirmNewPassword: '',
        error: '',
        showAccountPanel: false,
        sessionRecoveryError: '',
        showSessionRecoveryLogin: false,
      });
    } finally {
      signingOut.current = false;
    }
  }, [patch, setSession]);

  const openAccountPanel = useCallback(() => {
    if (!sessionRef.current) return;
    patch({ showAccountPanel: true });
    void loadStarTransactions();
  }, [loadStarTransactions, patch]);

  useEffect(() => {
    const onVisibility = () => {
      if (document.visibilityState === 'visible') resume();
    };
    const onLogout = () => void signOut();
    const onRefreshBalance = () => void refreshBalanceSilently();
    window.addEventListener(WINDOW_EVENTS.logoutAccount, onLogout);
    window.addEventListener(WINDOW_EVENTS.cloudSessionExpired, onSessionExpired);
    window.addEventListener(WINDOW_EVENTS.refreshStarBalance, onRefreshBalance);
    window.addEventListener(WINDOW_EVENTS.openAccountPanel, openAccountPanel);
    window.addEventListener(WINDOW_EVENTS.starCharge, onStarCharge);
    window.addEventListener(WINDOW_EVENTS.starRefund, onStarRefund);
    window.addEventListener('focus', resume);
    document.addEventListener('visibilitychange', onVisibility);
    const timer = clock().setInterval(() => {
      if (sessionRef.current) void refreshSession(true);
    }, DELAYS.accountSessionRefresh);
    // eslint-disable-next-line react-hooks/set-state-in-effect -- every state change of it follows an await
    void loadSession();
    return () => {
      window.removeEventListener(WINDOW_EVENTS.logoutAccount, onLogout);
      window.removeEventListener(WINDOW_EVENTS.cloudSessionExpired, onSessionExpired);
      window.removeEventListener(WINDOW_EVENTS.refreshStarBalance, onRefreshBalance);
      window.removeEventListener(WINDOW_EVENTS.openAccountPanel, openAccountPanel);
      window.removeEventListener(WINDOW_EVENTS.starCharge, onStarCharge);
      window.removeEventListener(WINDOW_EVENTS.starRefund, onStarRefund);
      window.removeEventListener('focus', resume);
      document.removeEventListener('visibilitychange', onVisibility);
      clock().clearInterval(timer);
    };
  }, [
    loadSession,
    onSessionExpired,
    onStarCharge,
    onStarRefund,
    openAccountPanel,
    refreshBalanceSilently,
    refreshSession,
    resume,
    signOut,
  ]);

  const adoptSignedIn = (session: AccountSession) => {
    lastSessionRefreshAt.current = now();
    setSession(session);
    const signInRemembered = isCloudSessionRemembered();
    const sayNotRemembered = !signInRemembered && !notRememberedSaid.current;
    if (sayNotRemembered) notRememberedSaid.current = true;
    patch(sayNotRemembered ? { signInRemembered, showNotRememberedNote: true } : { signInRemembered });
  };

  const actions = {
    setField(field: AccountFormField, value: string) {
      patch({ [field]: field === 'resetCode' ? sanitizeResetCodeInput(value) : value, error: '' });
    },

    switchMode(mode: SignInMode) {
      const lines = { mode, error: '', accountMessage: '', password: '' };
      patch(mode === 'forgot' ? lines : { ...lines, confirmPassword: '', resetCode: '' });
    },

    /** The connection-lost screen's retry. */
    retryStartup() {
      patch({ isLoading: true, sessionRecoveryError: '' });
      void loadSession();
    },

    /** The connection-lost screen's "切换账号": the user's own choice to drop the stored login. */
    async switchAccount() {
      await saveCurrentProjectBeforeAccountChange();
      clearCloudCredentials();
      setSession(null);
      patch({ sessionRecoveryError: '', accountMessage: '', error: '' });
    },

    retrySession: () => refreshSession(false),
    refreshBalanceSilently,
    loadStarTransactions,
    signOut,

    showRecoveryLogin() {
      patch((previous) => ({ showSessionRecoveryLogin: true, account: filledAccount(previous), error: '' }));
    },

    /** The account bar's balance button. */
    openAccountPanelFromBalance() {
      void refreshBalanceSilently();
      patch({ error: '' });
      openAccountPanel();
    },

    dismissNotRememberedNote() {
      patch({ showNotRememberedNote: false });
    },

    closeAccountPanel() {
      patch({ showAccountPanel: false, error: '' });
    },

    async submitCredentials() {
      const { mode, account, password, confirmPassword } = state;
      const problem = checkCredentials(mode, account, password, confirmPassword);
      if (problem) return patch({ error: problem });
      patch({ isValidating: true, error: '' });
      try {
        const sign = mode === 'register' ? registerAccount : loginAccount;
        const answer = await sign(account.trim(), password);
        adoptSignedIn(toAccountSession(answer));
        patch({
          mode: 'login',
          error: '',
          accountMessage: '',
          sessionRecoveryError: '',
          password: '',
          confirmPassword: '',
        });
      } catch (error) {
        patch({ error: accountErrorText(error) });
      } finally {
        patch({ isValidating: false });
      }
    },

    async submitRecoveryLogin() {
      const { account, password } = state;
      const problem = checkCredentials('login', account, password, '');
      if (problem) return patch({ error: problem });
      patch({ isValidating: true, error: '' });
      try {
        // another account switches the storage namespace: the canvas is written under the old one first
        await saveCurrentProjectBeforeAccountChange();
        const answer = await loginAccount(account.trim(), password);
        adoptSignedIn(toAccountSession(answer));
        patch({ sessionRecoveryError: '', showSessionRecoveryLogin: false, password: '', error: '' });
      } catch (error) {
        patch({ error: accountErrorText(error) });
      } finally {
        patch({ isValidating: false });
      }
    },

    async submitResetRequest() {
      if (!isValidAccount(state.account)) return patch({ error: FORM_ERRORS.account });
      patch({ isValidating: true, error: '', accountMessage: '' });
      try {
        await requestPasswordReset(state.account.trim());
        patch({ mode: 'reset', accountMessage: INFO_TEXTS.resetRequested });
      } catch (error) {
        patch({ error: accountErrorText(error) });
      } finally {
        patch({ isValidating: false });
      }
    },

    async submitResetCompletion() {
      const { account, resetCode, password, confirmPassword } = state;
      const problem = checkResetCompletion(account, resetCode, password, confirmPassword);
      if (problem) return patch({ error: problem });
      patch({ isValidating: true, error: '' });
      try {
        await completePasswordReset(account.trim(), resetCode.trim(), password);
        patch({
          mode: 'login',
          password: '',
          confirmPassword: '',
          resetCode: '',
          accountMessage: INFO_TEXTS.resetCompleted,
        });
      } catch (error) {
        patch({ error: accountErrorText(error) });
      } finally {
        patch({ isValidating: false });
      }
    },

    async submitPasswordChange() {
      const { currentPassword, newPassword, confirmNewPassword } = state;
      const problem = checkPasswordChange(currentPassword, newPassword, confirmNewPassword);
      if (problem) return patch({ error: problem });
      patch({ isChangingPassword: true, error: '' });
      try {
        await saveCurrentProjectBeforeAccountChange();
        await changePassword(currentPassword, newPassword);
        setSession(null);
        patch({
          mode: 'login',
          showAccountPanel: false,
          currentPassword: '',
          newPassword: '',
          confirmNewPassword: '',
          accountMessage: INFO_TEXTS.passwordChanged,
          sessionRecoveryError: '',
          showSessionRecoveryLogin: false,
        });
      } catch (error) {
        patch({ error: accountErrorText(error) });
      } finally {
        patch({ isChangingPassword: false });
      }
    },
  };

  return { state, actions, activeStarCharge, lastSessionRefreshAt: () => lastSessionRefreshAt.current };
}

export type AccountSessionControls = ReturnType<typeof useAccountSession>;
