// The digit cells of the rolling balance: which positions stay and which roll from old to new.

export interface BalanceDigitCell {
  /** the character before the change; a blank where the old number was shorter */
  from: string;
  to: string;
  rolls: boolean;
}

export const DIGIT_BLANK = ' ';

/** The shown balance: a whole number, never below 0. */
export const displayedBalance = (balance: number) => Math.max(0, Math.round(Number.isFinite(balance) ? balance : 0));

/** One cell per position of the longer number; the shorter is padded with blanks on the left. */
export function balanceDigitCells(from: number, to: number): BalanceDigitCell[] {
  const before = String(displayedBalance(from));
  const after = String(displayedBalance(to));
  const width = Math.max(before.length, after.length);
  const old = before.padStart(width, DIGIT_BLANK);
  const next = after.padStart(width, DIGIT_BLANK);
  return [...next].map((character, index) => ({ from: old[index], to: character, rolls: old[index] !== character }));
}
