import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { jsonAnswer, type FakeCloudFetch } from '../../foundation/cloud/fakeCloudFetch';
import { installCloudAndClock, type ManualClock } from '../testing/planFixtures';
import { createQuoteRunner, priceLabel, withoutLocalMedia, type QuoteState } from './quote';

const flush = async () => {
  for (let i = 0; i < 6; i++) await new Promise((resolve) => setTimeout(resolve, 0));
};

let cloud: FakeCloudFetch;
let clock: ManualClock;
let restore: () => void;
beforeEach(() => {
  ({ cloud, clock, restore } = installCloudAndClock());
});
afterEach(() => {
  restore();
});

function runner(project = { id: 'p1' }) {
  const states: QuoteState[] = [];
  const quotes = createQuoteRunner({ onState: (s) => states.push(s), isCurrentProject: (id) => id === project.id });
  return { quotes, states, last: () => states.at(-1) };
}

const request = (prompt: string) => ({ endpointKind: 'chat' as const, request: { model: 'glm-5', prompt } });

describe('the live quote', () => {
  it('asks once for two changes within 250 ms, with the latest request', async () => {
    cloud.on('POST /api/ai/quote', () => jsonAnswer(200, { estimatedPoints: 12 }));
    const { quotes, last } = runner();
    quotes.update(request('a'), 'p1');
    clock.advance(200);
    quotes.update(request('ab'), 'p1');
    clock.advance(249);
    expect(cloud.requests).toHaveLength(0);
    expect(last()).toEqual({ loading: true });
    clock.advance(1);
    await flush();
    expect(cloud.paths()).toEqual(['POST /api/ai/quote']);
    expect(await cloud.requests[0].json()).toEqual({ endpointKind: 'chat', request: { model: 'glm-5', prompt: 'ab' } });
    expect(last()).toEqual({ quote: { estimatedPoints: 12 }, loading: false });
  });

  it('does not apply the answer of an abandoned request', async () => {
    let answer!: () => void;
    cloud.on(
      'POST /api/ai/quote',
      () => new Promise<Response>((resolve) => (answer = () => resolve(jsonAnswer(200, { estimatedPoints: 1 })))),
      () => jsonAnswer(200, { estimatedPoints: 2 }),
    );
    const { quotes, states, last } = runner();
    quotes.update(request('a'), 'p1');
    clock.advance(250);
    await flush();
    quotes.update(request('b'), 'p1');
    answer();
    await flush();
    expect(states.some((s) => s.quote?.estimatedPoints === 1)).toBe(false);
    clock.advance(250);
    await flush();
    expect(last()).toEqual({ quote: { estimatedPoints: 2 }, loading: false });
  });

  it('drops an answer that arrives after the project changed, and clears without a request', async () => {
    cloud.on('POST /api/ai/quote', () => jsonAnswer(200, { estimatedPoints: 3 }));
    const project = { id: 'p1' };
    const { quotes, states, last } = runner(project);
    quotes.update(request('a'), 'p1');
    clock.advance(250);
    project.id = 'p2';
    await flush();
    expect(states).toEqual([{ loading: true }]);
    quotes.update(undefined, 'p2');
    expect(last()).toEqual({ loading: false });
  });

  it('clears the quote when the service fails', async () => {
    cloud.on('POST /api/ai/quote', () => jsonAnswer(500, { error: 'boom', message: 'boom' }));
    const { quotes, last } = runner();
    quotes.update(request('a'), 'p1');
    clock.advance(250);
    await flush();
    expect(last()).toEqual({ loading: false });
  });
});

describe('quote bodies and the price label', () => {
  it('carries local media as "local" and keeps everything else', () => {
    const body = {
      model: 'seedance',
      media_inputs: [
        { url: '/home/me/a.png', role: 'first_frame' },
        { url: 'asset://localhost/%2Fhome%2Fa.png' },
        { url: 'blob:zelk://localhost/1234' },
        { url: 'assets/images/a.png' },
        { url: 'http://127.0.0.1:41234/media/a.mp4' },
        { url: 'http://[::1]:8/a.mp4' },
        { url: 'C:\\media\\a.png' },
        { url: 'https://cdn.example/a.png' },
        { url: 'asset://abc123' },
      ],
      duration: 5,
    };
    expect(withoutLocalMedia(body)).toEqual({
      model: 'seedance',
      media_inputs: [
        { url: 'local', role: 'first_frame' },
        ...Array.from({ length: 6 }, () => ({ url: 'local' })),
        { url: 'https://cdn.example/a.png' },
        { url: 'asset://abc123' },
      ],
      duration: 5,
    });
  });

  it.each<[boolean, QuoteState, string, string]>([
    [true, { loading: true }, '自有', '使用自有中转，不扣星辰点'],
    [false, { loading: true }, '报价中', '正在读取所选线路报价'],
    [false, { loading: false, quote: {} }, '按实', '生成后按上游实际用量结算'],
    [
      false,
      { loading: false, quote: { estimatedPoints: 30 } },
      '≈30点',
      '所选线路预估 30 星辰点；生成完成后按上游实际用量结算',
    ],
  ])('own relay %s, %j → %s', (ownRelay, state, text, title) => {
    expect(priceLabel(ownRelay, state)).toEqual({ text, title });
  });
});
