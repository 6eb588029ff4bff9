// The account panel's star movements: current balance, refresh, and the last movements.
import { TEST_IDS } from '../foundation/testIds';
import { TRANSACTION_TEXTS } from './accountTexts';
import { ERROR_COLOR } from './formControls';
import { displayedBalance } from './starBalanceDigits';
import { starAmount, starTransactionLabel, starTransactionTime } from './starTransactions';
import type { AccountShellState } from './useAccountSession';

export interface StarTransactionSectionProps {
  state: Pick<
    AccountShellState,
    'session' | 'starTransactions' | 'isLoadingStarTransactions' | 'starTransactionsError'
  >;
  onRefresh: () => void;
}

export function StarTransactionSection({ state, onRefresh }: StarTransactionSectionProps) {
  const { starTransactions: rows, isLoadingStarTransactions: loading, starTransactionsError: error } = state;
  return (
    <section className="flex flex-col gap-3">
      <div className="flex items-center justify-between gap-3">
        <div>
          <h3 className="text-sm font-medium text-neutral-200">{TRANSACTION_TEXTS.heading}</h3>
          <p className="mt-1 text-xs text-neutral-400">
            {TRANSACTION_TEXTS.currentBalance}
            {displayedBalance(state.session?.starBalance ?? 0)}
          </p>
        </div>
        <button
          type="button"
          onClick={onRefresh}
          disabled={loading}
          className="rounded-md border border-white/10 px-3 py-1 text-xs text-neutral-200 hover:bg-white/10 disabled:opacity-50"
        >
          {loading ? TRANSACTION_TEXTS.refreshing : TRANSACTION_TEXTS.refresh}
        </button>
      </div>
      <ul
        data-testid={TEST_IDS.starTransactionList}
        className="flex flex-col divide-y divide-white/5 overflow-y-auto rounded-lg border border-white/10"
        style={{ maxHeight: 220 }}
      >
        {!loading && rows.length === 0 && !error && (
          <li className="px-3 py-4 text-center text-xs text-neutral-500">{TRANSACTION_TEXTS.empty}</li>
        )}
        {rows.map((row, index) => {
          const amount = starAmount(row.stars);
          return (
            <li
              key={row.id || `row-${index}`}
              data-testid={TEST_IDS.starTransactionRow}
              className="flex items-center justify-between gap-3 px-3 py-2"
            >
              <div className="min-w-0">
                <p className="text-sm text-neutral-100">{starTransactionLabel(row.type)}</p>
                <p className="text-xs text-neutral-500">
                  {starTransactionTime(row.createdAt)}
                  {TRANSACTION_TEXTS.balanceAfter}
                  {row.balanceAfter}
                </p>
              </div>
              <span className="shrink-0 text-sm font-semibold tabular-nums" style={{ color: amount.color }}>
                {amount.text}
              </span>
            </li>
          );
        })}
      </ul>
      {error && (
        <p role="alert" className="text-xs" style={{ color: ERROR_COLOR }}>
          {error}
        </p>
      )}
    </section>
  );
}
