// The balance inside the account bar: changed digits roll, and the active charge or refund floats above.
import { useState } from 'react';
import { TEST_IDS } from '../foundation/testIds';
import { BALANCE_TEXTS, STAR_COLORS } from './accountTexts';
import { balanceDigitCells, DIGIT_BLANK, displayedBalance } from './starBalanceDigits';
import type { StarChargeItem } from './starChargeQueue';

const shown = (character: string) => (character === DIGIT_BLANK ? '\u00a0' : character);

interface BalanceChange {
  from: number;
  to: number;
  /** goes up with every change; keys the cells so each change rolls again */
  count: number;
}

export function StarBalanceCounter({ balance, charge }: { balance: number; charge: StarChargeItem | null }) {
  const [change, setChange] = useState<BalanceChange>({ from: balance, to: balance, count: 0 });
  // Derived during render: the first frame of a new balance already draws the rolling reel.
  if (change.to !== balance) setChange({ from: change.to, to: balance, count: change.count + 1 });
  const cells = balanceDigitCells(change.from, change.to);
  const value = displayedBalance(balance);

  return (
    <span className="relative inline-flex" data-testid={TEST_IDS.starBalanceCounter}>
      <span role="status" aria-live="polite" aria-label={`${BALANCE_TEXTS.accessibleLabel}${value}`}>
        <span aria-hidden="true" className="inline-flex">
          {cells.map((cell, index) =>
            cell.rolls ? (
              <span key={`${change.count}-${index}`} className="zelk-star-digit-column">
                <span className="zelk-star-digit-reel" data-digit-reel="">
                  <span>{shown(cell.from)}</span>
                  <span>{shown(cell.to)}</span>
                </span>
              </span>
            ) : (
              <span key={`${change.count}-${index}`} className="zelk-star-digit-column">
                {shown(cell.to)}
              </span>
            ),
          )}
        </span>
      </span>
      {charge && (
        <span
          key={charge.sequence}
          aria-hidden="true"
          data-testid={TEST_IDS.starChargeFloat}
          className="zelk-star-charge-float"
          style={charge.kind === 'refund' ? { color: STAR_COLORS.gain } : undefined}
        >
          {charge.kind === 'refund' ? '+' : '-'}
          {charge.points}
        </span>
      )}
    </span>
  );
}
