// The account bar at the top right of the workspace: the star balance and the community button.
import { TEST_IDS } from '../foundation/testIds';
import { Z_INDEX } from '../foundation/zIndex';
import { SCREEN_TEXTS } from './accountTexts';
import { StarBalanceCounter } from './StarBalanceCounter';
import type { StarChargeItem } from './starChargeQueue';

export interface AccountBarProps {
  balance: number;
  /** the charge or refund label now shown */
  charge: StarChargeItem | null;
  onOpenBalance: () => void;
}

export function AccountBar({ balance, charge, onOpenBalance }: AccountBarProps) {
  return (
    <div
      data-testid={TEST_IDS.accountBar}
      className="fixed flex h-[30px] items-center gap-2"
      style={{
        top: 20,
        right: 'var(--zelk-account-bar-right, 20px)',
        opacity: 'var(--zelk-account-bar-opacity, 1)',
        pointerEvents: 'var(--zelk-account-bar-pointer-events, auto)' as 'auto',
        zIndex: Z_INDEX.accountBar,
        transition: 'right 220ms ease, opacity 160ms ease',
      }}
    >
      <button
        type="button"
        data-testid={TEST_IDS.accountBalanceButton}
        title={SCREEN_TEXTS.balanceTooltip}
        onClick={onOpenBalance}
        className="flex h-full items-center gap-1.5 rounded-full border border-white/10 bg-neutral-900/90 px-3 text-xs text-neutral-100 hover:bg-neutral-800"
      >
        <span aria-hidden>◎</span>
        <StarBalanceCounter balance={balance} charge={charge} />
      </button>
      <button
        type="button"
        disabled
        title={SCREEN_TEXTS.communityTooltip}
        className="flex h-full items-center gap-1 rounded-full border border-white/10 bg-neutral-900/90 px-3 text-xs text-neutral-100"
        style={{ opacity: 0.55 }}
      >
        <span aria-hidden>✣</span>
        {SCREEN_TEXTS.community}
      </button>
    </div>
  );
}
