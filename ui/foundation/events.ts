// Window event names: signals between distant parts of the interface. Details are noted per event.

export const WINDOW_EVENTS = {
  /** detail {accountId}: the stored cloud account id changed; every scoped key now uses the new namespace. */
  cloudAccountScopeChanged: 'zelk:cloud-account-scope-changed',
  /** no detail: the runtime log list was written (an append or a clear). */
  appLogsUpdated: 'zelk-ai-studio:app-logs-updated',
  /** detail {mode: "disk" | "local"}: the project store now saves in this mode. */
  saveModeChanged: 'zelk-ai-studio:save-mode-changed',
  /** no detail: the cloud rejected the session; the account shell asks for a new login. */
  cloudSessionExpired: 'zelk:cloud-session-expired',
  /** no detail: sign out now. */
  logoutAccount: 'zelk:logout-account',
  /** no detail: open the account panel. */
  openAccountPanel: 'zelk:open-account-panel',
  /** no detail: refresh the star balance silently. */
  refreshStarBalance: 'zelk:refresh-star-balance',
  /** no detail: write the current project at once. */
  saveCurrentProjectNow: 'zelk:save-current-project-now',
  /** no detail: the window is about to close; a recovery copy still waiting is written now. */
  writeRecoveryCopyNow: 'zelk:write-recovery-copy-now',
  /** detail StarChargeDetail: points billed for one request. */
  starCharge: 'zelk:star-charge',
  /** detail StarChargeDetail: points given back for one request. */
  starRefund: 'zelk:star-refund',
  /** detail {playerId}: a video player started playing; every other video player pauses. */
  videoPlaybackStarted: 'zelk:video-playback-started',
} as const;

export type WindowEventName = (typeof WINDOW_EVENTS)[keyof typeof WINDOW_EVENTS];

/** Fires a window event; does nothing without a window. */
export function dispatchWindowEvent(name: WindowEventName, detail?: unknown): void {
  if (typeof window === 'undefined') return;
  window.dispatchEvent(detail === undefined ? new Event(name) : new CustomEvent(name, { detail }));
}
