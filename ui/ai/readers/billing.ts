// Readers of the provider cost and of the cloud's billing record.
import type { BillingRecord } from './results';
import { field, isRecord, toFiniteNumber } from './values';

/** The provider cost of the answer, else the billed points as a cost. */
export function readProviderCost(answer: unknown): number | undefined {
  const first = [
    field(answer, 'cost'),
    field(field(answer, 'data'), 'cost'),
    field(field(answer, 'usage'), 'cost'),
  ].find((value) => value !== undefined && value !== null);
  const cost = toFiniteNumber(first);
  if (cost !== undefined) return cost;
  const points = toFiniteNumber(field(field(answer, 'zelkBilling'), 'pointsConsumed'));
  return points === undefined ? undefined : points / 100;
}

/** The answer's `zelkBilling` with its known fields in their types (numeric strings read as numbers). */
export function readBillingRecord(answer: unknown): BillingRecord | undefined {
  const billing = field(answer, 'zelkBilling');
  if (!isRecord(billing)) return undefined;
  const record: BillingRecord = {};
  if (typeof billing.requestId === 'string') record.requestId = billing.requestId;
  if (typeof billing.routeId === 'string') record.routeId = billing.routeId;
  const consumed = toFiniteNumber(billing.pointsConsumed);
  if (consumed !== undefined) record.pointsConsumed = consumed;
  const balance = toFiniteNumber(billing.pointsBalance);
  if (balance !== undefined) record.pointsBalance = balance;
  return record;
}

const wholePoints = (value: unknown): number | undefined => {
  const number = toFiniteNumber(value);
  return number === undefined ? undefined : Math.max(0, Math.round(number));
};

export const readPointsConsumed = (billing: unknown): number | undefined =>
  wholePoints(field(billing, 'pointsConsumed'));

export const readPointsBalance = (billing: unknown): number | undefined => wholePoints(field(billing, 'pointsBalance'));
