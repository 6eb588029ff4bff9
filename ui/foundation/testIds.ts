// Test ids (`data-testid`) and data attributes the interface and its style sheet rely on.

export const TEST_IDS = {
  appRoot: 'app-root',
  languageSelect: 'language-select',
  languageSelectOption: 'language-select-option',
  runtimeNotice: 'runtime-notice',
  runtimeNoticeDismiss: 'runtime-notice-dismiss',
  fatalScreen: 'fatal-screen',
  runtimeLogsButton: 'runtime-logs-button',
  runtimeLogsModal: 'runtime-logs-modal',
  runtimeLogsBackdrop: 'runtime-logs-backdrop',
  runtimeLogEntry: 'runtime-log-entry',
  toast: 'toast',
  accountStartup: 'account-startup',
  accountConnectionLost: 'account-connection-lost',
  accountSignInCard: 'account-sign-in-card',
  accountSubmit: 'account-submit',
  accountRecoveryDialog: 'account-recovery-dialog',
  accountBar: 'account-bar',
  accountBalanceButton: 'account-balance-button',
  accountPanel: 'account-panel',
  accountPanelBackdrop: 'account-panel-backdrop',
  starBalanceCounter: 'star-balance-counter',
  starChargeFloat: 'star-charge-float',
  starTransactionList: 'star-transaction-list',
  starTransactionRow: 'star-transaction-row',
  zelkMenu: 'zelk-menu',
  zelkMenuAvatarInput: 'zelk-menu-avatar-input',
  avatarAdjustModal: 'avatar-adjust-modal',
  canvasStage: 'canvas-stage',
  canvasWorldLayer: 'canvas-world-layer',
  canvasNode: 'canvas-node',
  canvasNodePromptInput: 'canvas-node-prompt-input',
  canvasNodePromptBar: 'canvas-node-prompt-bar',
  exitConfirmDialog: 'exit-confirm-dialog',
  exitConfirmSaveAndClose: 'exit-confirm-save-and-close',
  exitConfirmCancel: 'exit-confirm-cancel',
  exitConfirmConfigurePath: 'exit-confirm-configure-path',
  exitConfirmError: 'exit-confirm-error',
} as const;

export const DATA_ATTRIBUTES = {
  /** set to "true" on the review desk's root; turns the canvas shortcuts off */
  reviewStageRoot: 'data-review-stage-root',
  /** set to "true" on the media workbench's root; turns the canvas shortcuts off */
  mediaWorkbenchRoot: 'data-media-workbench-root',
  logLevel: 'data-log-level',
} as const;
