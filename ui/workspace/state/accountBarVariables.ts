// The page variables that move or hide the account bar while a right-hand panel covers its corner.

export const ACCOUNT_BAR_VARIABLES = {
  right: '--zelk-account-bar-right',
  opacity: '--zelk-account-bar-opacity',
  pointerEvents: '--zelk-account-bar-pointer-events',
} as const;

export interface AccountBarCover {
  isReviewDeskOpen: boolean;
  isAssistantOpen: boolean;
  isImmersive: boolean;
  rightSidebarWidth: number;
}

export function accountBarVariables(cover: AccountBarCover): Record<string, string> {
  const covered = cover.isReviewDeskOpen || (cover.isAssistantOpen && !cover.isImmersive);
  return covered
    ? {
        [ACCOUNT_BAR_VARIABLES.right]: `${cover.rightSidebarWidth + 20}px`,
        [ACCOUNT_BAR_VARIABLES.opacity]: '0',
        [ACCOUNT_BAR_VARIABLES.pointerEvents]: 'none',
      }
    : {
        [ACCOUNT_BAR_VARIABLES.right]: '20px',
        [ACCOUNT_BAR_VARIABLES.opacity]: '1',
        [ACCOUNT_BAR_VARIABLES.pointerEvents]: 'auto',
      };
}
