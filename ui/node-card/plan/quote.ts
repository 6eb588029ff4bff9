// The live price of the card's request: asked 250 ms after the request last changed, so typing
// does not send a quote per key. Only the answer of the latest request is applied, and only while
// the project it was asked in is still open.
import { clock, DELAYS } from '../../foundation/clock';
import { isAbsoluteLocalPath } from '../../media/mediaReferences';
import { fetchGenerationQuote, type EndpointKind, type GenerationQuote } from '../../ai/routes';
import { isLoopbackAddress } from '../../ai/videoReferences';

export interface GenerationQuoteRequest {
  endpointKind: EndpointKind;
  request: unknown;
}

export interface QuoteState {
  quote?: GenerationQuote;
  loading: boolean;
}

export const LOCAL_MEDIA_PLACEHOLDER = 'local';

function isLoopbackUrl(value: string): boolean {
  return /^https?:\/\//i.test(value) && isLoopbackAddress(value);
}

/** Media that only this machine can open: it never goes into a quote. */
export function isLocalMediaAddress(value: string): boolean {
  const absolutePath: boolean = isAbsoluteLocalPath(value);
  return (
    absolutePath ||
    /^asset:\/\/localhost\//i.test(value) ||
    /^blob:/i.test(value) ||
    value.startsWith('assets/') ||
    isLoopbackUrl(value)
  );
}

/** The request with every local media address replaced: the price depends on count and role, not on the bytes. */
export function withoutLocalMedia<T>(value: T): T {
  if (typeof value === 'string') return (isLocalMediaAddress(value) ? LOCAL_MEDIA_PLACEHOLDER : value) as T;
  if (Array.isArray(value)) return value.map((entry: unknown) => withoutLocalMedia(entry)) as T;
  if (value && typeof value === 'object') {
    return Object.fromEntries(
      Object.entries(value as Record<string, unknown>).map(([key, entry]) => [key, withoutLocalMedia(entry)]),
    ) as T;
  }
  return value;
}

export interface QuoteRunnerOptions {
  onState: (state: QuoteState) => void;
  /** Whether the project a quote was asked in is still the open one. */
  isCurrentProject: (projectId: string) => boolean;
  fetchQuote?: typeof fetchGenerationQuote;
}

export interface QuoteRunner {
  /** A new request abandons the pending one; none clears the quote. */
  update(request: GenerationQuoteRequest | undefined, projectId: string): void;
  dispose(): void;
}

export function createQuoteRunner({
  onState,
  isCurrentProject,
  fetchQuote = fetchGenerationQuote,
}: QuoteRunnerOptions): QuoteRunner {
  let timer: unknown;
  let controller: AbortController | undefined;
  const abandon = () => {
    if (timer !== undefined) clock().clearTimeout(timer);
    timer = undefined;
    controller?.abort();
    controller = undefined;
  };
  return {
    update(request, projectId) {
      abandon();
      if (!request) return onState({ loading: false });
      onState({ loading: true });
      const own = new AbortController();
      controller = own;
      timer = clock().setTimeout(() => {
        timer = undefined;
        fetchQuote(request.endpointKind, request.request, own.signal).then(
          (quote) => {
            if (!own.signal.aborted && isCurrentProject(projectId)) onState({ quote, loading: false });
          },
          () => {
            if (!own.signal.aborted && isCurrentProject(projectId)) onState({ loading: false });
          },
        );
      }, DELAYS.generationQuote);
    },
    dispose: abandon,
  };
}

export interface PriceLabel {
  text: string;
  title: string;
}

export function priceLabel(ownRelay: boolean, state: QuoteState): PriceLabel {
  if (ownRelay) return { text: '自有', title: '使用自有中转，不扣星辰点' };
  const points = state.quote?.estimatedPoints;
  if (points === undefined && state.loading) return { text: '报价中', title: '正在读取所选线路报价' };
  if (points === undefined) return { text: '按实', title: '生成后按上游实际用量结算' };
  return { text: `≈${points}点`, title: `所选线路预估 ${points} 星辰点；生成完成后按上游实际用量结算` };
}
