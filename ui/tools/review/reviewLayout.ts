// Placement of the review desk's cards: fixed arrangements for up to four, a turning ring beyond,
// plus the desk's focus and key rules. Pure, so the tables can be checked without a page.
import type { CanvasNode } from '../../canvas/model';
import { isCommandKey } from '../../canvas/shortcutTable';

export type ReviewLayout = 'single' | 'pair' | 'trio-row' | 'trio' | 'quad-row' | 'quad-grid' | 'orbit';

export interface ReviewCardPlacement {
  left: string;
  top: string;
  transform: string;
  zIndex: number;
  width: string;
  blurPx: number;
  scale: number;
}

type RatioFields = Pick<CanvasNode, 'aspectRatio' | 'width' | 'height'>;

const RATIO_PATTERN = /^(\d+(?:\.\d+)?)\s*[:/]\s*(\d+(?:\.\d+)?)$/;
const MIN_CARD_ASPECT = 9 / 16;
const MAX_CARD_ASPECT = 1.9;
const FALLBACK_CARD_ASPECT = 4 / 3;
/** Row layouts only for cards no wider than this. */
const ROW_ASPECT_LIMIT = 1.1;

export function parseAspectRatioText(text: string | null | undefined): number | null {
  if (typeof text !== 'string') return null;
  const match = RATIO_PATTERN.exec(text.trim());
  if (!match) return null;
  const width = Number(match[1]);
  const height = Number(match[2]);
  return Number.isFinite(width) && Number.isFinite(height) && width > 0 && height > 0 ? width / height : null;
}

const positive = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value) && value > 0;

export function readNodeAspectRatio(node: RatioFields): number | null {
  const parsed = parseAspectRatioText(node.aspectRatio);
  if (parsed !== null) return parsed;
  return positive(node.width) && positive(node.height) ? node.width / node.height : null;
}

export function clampReviewCardAspect(node: RatioFields): number {
  const ratio = readNodeAspectRatio(node) ?? FALLBACK_CARD_ASPECT;
  return Math.min(MAX_CARD_ASPECT, Math.max(MIN_CARD_ASPECT, ratio));
}

export function chooseReviewLayout(nodes: readonly RatioFields[]): ReviewLayout {
  const allNarrow = () =>
    nodes.every((node) => {
      const ratio = readNodeAspectRatio(node);
      return ratio !== null && ratio <= ROW_ASPECT_LIMIT;
    });
  switch (nodes.length) {
    case 0:
    case 1:
      return 'single';
    case 2:
      return 'pair';
    case 3:
      return allNarrow() ? 'trio-row' : 'trio';
    case 4:
      return allNarrow() ? 'quad-row' : 'quad-grid';
    default:
      return 'orbit';
  }
}

export function reviewMediaAspectRatio(layout: ReviewLayout, node: RatioFields): string {
  return layout === 'orbit' ? '16 / 9' : String(clampReviewCardAspect(node));
}

/** Three decimals, no trailing zeros. */
const cssNumber = (value: number) => String(Number(value.toFixed(3)));

export function oneRowWidthTerm(aspect: number): string {
  return `calc(${cssNumber(100 * aspect)}vh - ${cssNumber(170 * aspect)}px)`;
}

export function twoRowWidthTerm(aspect: number): string {
  return `calc(${cssNumber(50 * aspect)}vh - ${cssNumber(136 * aspect)}px)`;
}

interface FixedRule {
  min: string;
  share: string;
  rows: 1 | 2;
  transform(index: number): string;
  left(index: number): string;
}

const CENTRED = 'translate(-50%, -50%)';
const atCentre = () => '50%';
const byIndex = (values: readonly string[]) => (index: number) => values[index] ?? values[values.length - 1];

const FIXED_RULES: Record<Exclude<ReviewLayout, 'orbit'>, FixedRule> = {
  single: { min: '72px', share: '88vw', rows: 1, transform: () => CENTRED, left: atCentre },
  pair: {
    min: '72px',
    share: '42vw',
    rows: 1,
    transform: byIndex(['translate(calc(-100% - 24px), -50%)', 'translate(24px, -50%)']),
    left: atCentre,
  },
  trio: {
    min: '72px',
    share: '42vw',
    rows: 2,
    transform: byIndex([
      'translate(-50%, calc(-100% - 12px))',
      'translate(calc(-100% - 24px), 12px)',
      'translate(24px, 12px)',
    ]),
    left: atCentre,
  },
  'trio-row': {
    min: '58px',
    share: '28vw',
    rows: 1,
    transform: byIndex([
      'translate(calc(-150% - 24px), -50%)',
      'translate(-50%, -50%)',
      'translate(calc(50% + 24px), -50%)',
    ]),
    left: atCentre,
  },
  'quad-grid': {
    min: '72px',
    share: '42vw',
    rows: 2,
    transform: (index) =>
      `translate(${index % 2 === 0 ? 'calc(-100% - 24px)' : '24px'}, ${index < 2 ? 'calc(-100% - 12px)' : '12px'})`,
    left: atCentre,
  },
  'quad-row': {
    min: '58px',
    share: '22vw',
    rows: 1,
    transform: () => CENTRED,
    left: byIndex(['12.5%', '37.5%', '62.5%', '87.5%']),
  },
};

export function placeFixedReviewCard(
  index: number,
  layout: Exclude<ReviewLayout, 'orbit'>,
  node: RatioFields,
): ReviewCardPlacement {
  const rule = FIXED_RULES[layout];
  const aspect = clampReviewCardAspect(node);
  const term = rule.rows === 1 ? oneRowWidthTerm(aspect) : twoRowWidthTerm(aspect);
  return {
    left: rule.left(index),
    top: 'calc(50% + 16px)',
    transform: rule.transform(index),
    zIndex: 100 + index,
    width: `max(${rule.min}, min(${rule.share}, ${term}))`,
    blurPx: 0,
    scale: 1,
  };
}

export function smoothstep(x: number): number {
  const y = Math.min(1, Math.max(0, x));
  return y * y * (3 - 2 * y);
}

export function ease(from: number, to: number, t: number): number {
  return from + (to - from) * smoothstep(t);
}

export function reviewCardScale(distance: number, half: number): number {
  if (distance === 0) return 1;
  if (distance === 1) return 0.65;
  if (distance >= half) return 0.2;
  const middle = Math.max(2, Math.ceil(half / 2));
  if (distance <= middle) return ease(0.65, 0.35, (distance - 1) / Math.max(1, middle - 1));
  return ease(0.35, 0.2, (distance - middle) / Math.max(1, half - middle));
}

export function orbitProgress(distance: number, half: number): number {
  if (distance === 0) return 0;
  if (distance >= half) return 1;
  const share = distance / half;
  const step = 1 / half;
  const first = Math.min(0.5, Math.max(0.22, step));
  if (distance === 1) return first;
  if (share <= 0.5) return first + ((0.5 - first) * (share - step)) / Math.max(0.0001, 0.5 - step);
  return 0.5 + (1 - (1 - (share - 0.5) / 0.5) ** 2) * 0.5;
}

const ORBIT_WIDTH = 'clamp(300px, min(52vw, calc((100vh - 150px) * 1.5)), 860px)';
const modulo = (value: number, count: number) => ((value % count) + count) % count;

export function placeOrbitCard(index: number, count: number, focus: number): ReviewCardPlacement {
  const delta = modulo(index - modulo(focus, count), count);
  const focused = delta === 0;
  const distance = Math.min(delta, count - delta);
  const half = Math.max(1, Math.floor(count / 2));
  const share = distance / half;
  const side = delta === 0 || delta <= count / 2 ? 1 : -1;
  let progress = orbitProgress(distance, half);
  // with an odd count the two rearmost cards would otherwise stand on one spot
  if (count % 2 === 1 && distance === half) progress = Math.min(progress, 0.93);
  const angle = Math.PI / 2 + side * progress * Math.PI;
  const rx = count <= 6 ? 34 : count <= 10 ? 38 : 40;
  const ry = count <= 6 ? 11 : 12.5;
  const blurShare = Math.max(0, (share - 1 / half) / Math.max(0.0001, 1 - 1 / half));
  return {
    left: `${50 + Math.cos(angle) * rx}%`,
    top: `${42.5 + Math.sin(angle) * ry}%`,
    transform: CENTRED,
    zIndex: focused ? 500 : Math.round(100 + (1 - share) * 280),
    width: ORBIT_WIDTH,
    blurPx: focused ? 0 : 0.35 + smoothstep(blurShare) * 2.05,
    scale: reviewCardScale(distance, half),
  };
}

export function placeReviewCard(
  index: number,
  count: number,
  focus: number,
  layout: ReviewLayout,
  node: RatioFields,
): ReviewCardPlacement {
  return layout === 'orbit' ? placeOrbitCard(index, count, focus) : placeFixedReviewCard(index, layout, node);
}

/** Cards shrink their margins, title and stars above this many nodes. */
export const COMPACT_CARD_LIMIT = 8;
export const isCompactReview = (count: number) => count > COMPACT_CARD_LIMIT;

/** The focus after moving to `target`, wrapping both ways; null when nothing changes. */
export function nextReviewFocus(target: number, count: number, current: number): number | null {
  if (count <= 0) return null;
  const next = modulo(target, count);
  return next === current ? null : next;
}

export const clampReviewFocus = (focus: number, count: number) => Math.max(0, Math.min(focus, count - 1));

/** Pressing the star equal to the rating clears it. */
export const starPressRating = (current: number | undefined, star: number) => (current === star ? undefined : star);

export type ReviewKeyAction =
  | { type: 'close' }
  | { type: 'previous' }
  | { type: 'next' }
  | { type: 'discard'; discarded: boolean }
  | { type: 'rate'; rating: number | undefined }
  | { type: 'none' };

export type ReviewKeyEvent = Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey'>;

export function resolveReviewKey(event: ReviewKeyEvent, hasFocusedNode: boolean): ReviewKeyAction {
  const { key } = event;
  if (key === 'Escape' || (isCommandKey(event) && !event.altKey && key.toLowerCase() === 'b')) {
    return { type: 'close' };
  }
  if (key === 'ArrowLeft') return { type: 'previous' };
  if (key === 'ArrowRight') return { type: 'next' };
  if (!hasFocusedNode) return { type: 'none' };
  if (key === 'ArrowUp') return { type: 'discard', discarded: false };
  if (key === 'ArrowDown') return { type: 'discard', discarded: true };
  if (/^[0-5]$/.test(key) && !event.ctrlKey && !event.metaKey && !event.altKey) {
    const rating = Number(key);
    return { type: 'rate', rating: rating === 0 ? undefined : rating };
  }
  return { type: 'none' };
}
