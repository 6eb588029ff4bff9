// Rows of the transaction list: the service's items read tolerantly, labelled and formatted.
import type { StarTransaction } from '../foundation/cloud';
import { STAR_COLORS, TRANSACTION_TEXTS } from './accountTexts';

export function starTransactionLabel(type: unknown): string {
  return (
    (typeof type === 'string' && Object.hasOwn(TRANSACTION_TEXTS.labels, type) && TRANSACTION_TEXTS.labels[type]) ||
    TRANSACTION_TEXTS.otherLabel
  );
}

/** "+" in front of amounts of 0 and above. */
export function starAmount(stars: number): { text: string; color: string } {
  return stars >= 0 ? { text: `+${stars}`, color: STAR_COLORS.gain } : { text: String(stars), color: STAR_COLORS.loss };
}

/** The creation time for "zh-CN"; a text the date parser cannot read is shown as it came. */
export function starTransactionTime(createdAt: unknown): string {
  const raw = typeof createdAt === 'string' || typeof createdAt === 'number' ? String(createdAt) : '';
  const time = new Date(raw);
  return raw && Number.isFinite(time.getTime()) ? time.toLocaleString('zh-CN') : raw;
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** The items that are objects with a numeric `stars`; the others are counted as skipped. */
export function readStarTransactions(items: readonly unknown[]): { rows: StarTransaction[]; skipped: number } {
  const rows: StarTransaction[] = [];
  for (const item of items) {
    if (!isRecord(item) || typeof item.stars !== 'number' || !Number.isFinite(item.stars)) continue;
    const balanceAfter = Number(item.balanceAfter);
    rows.push({
      id: typeof item.id === 'string' || typeof item.id === 'number' ? String(item.id) : '',
      type: typeof item.type === 'string' ? item.type : '',
      stars: item.stars,
      balanceAfter: Number.isFinite(balanceAfter) ? balanceAfter : 0,
      createdAt: typeof item.createdAt === 'string' ? item.createdAt : String(item.createdAt ?? ''),
    });
  }
  return { rows, skipped: items.length - rows.length };
}
