import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { AudioMode } from '../../ai/capabilities/audio';
import { audioModelProfiles } from '../../ai/capabilities/audio';
import { installManualClock, restoreFakes, type ManualClock } from '../../ai/testing/fakeFetch';
import type { CanvasNode } from '../../canvas/model';
import {
  checkCloneSample,
  followUpRequest,
  guideTexts,
  openingState,
  parseContinueAt,
  SAMPLE_TEXTS,
  type SampleAudio,
} from './workbenchRules';

const audio = (extra: Partial<CanvasNode> = {}): CanvasNode => ({ id: 'a', type: 'audio', x: 0, y: 0, ...extra });

describe('opening', () => {
  it.each<[string, Partial<CanvasNode>, AudioMode, ReturnType<typeof openingState>]>([
    [
      'a stored voice on a music node',
      { audioWorkbenchSection: 'voice' },
      'music',
      { section: 'create', assistantKind: 'sound-design', action: 'extend' },
    ],
    [
      'a stored voice on a speech node',
      { audioWorkbenchSection: 'voice' },
      'speech',
      { section: 'voice', assistantKind: 'sound-design', action: 'extend' },
    ],
    [
      'lyrics mode',
      { audioCustomMode: true, audioTransformAction: 'stems' },
      'music',
      { section: 'create', assistantKind: 'lyrics', action: 'stems' },
    ],
    [
      'lyrics on sound design',
      { audioCustomMode: true, audioWorkbenchSection: 'guide' },
      'sound-design',
      { section: 'guide', assistantKind: 'sound-design', action: 'extend' },
    ],
  ])('%s', (_name, extra, mode, want) => {
    expect(openingState(audio(extra), mode)).toEqual(want);
  });
});

describe('the follow-up request', () => {
  it.each<
    [string, string, number, Parameters<typeof followUpRequest>[0], string, string, ReturnType<typeof followUpRequest>]
  >([
    ['0', '0', 1, 'extend', '', '', { action: 'extend', continueAt: 1, stemType: 'lead_vocal' }],
    ['-3', '-3', 1, 'extend', '', '', { action: 'extend', continueAt: 1, stemType: 'lead_vocal' }],
    ['empty', '', 1, 'extend', '', '', { action: 'extend', continueAt: 1, stemType: 'lead_vocal' }],
    [
      '12.5',
      '12.5',
      12.5,
      'extend',
      ' 桥段 ',
      '',
      { action: 'extend', prompt: '桥段', continueAt: 12.5, stemType: 'lead_vocal' },
    ],
    [
      'extend falls back to the prompt',
      '30',
      30,
      'extend',
      ' ',
      ' 主歌 ',
      { action: 'extend', prompt: '主歌', continueAt: 30, stemType: 'lead_vocal' },
    ],
    ['a blank cover', '30', 30, 'cover', ' ', '主歌', { action: 'cover', continueAt: 30, stemType: 'lead_vocal' }],
    [
      'stems never a prompt',
      '30',
      30,
      'stems',
      '人声',
      '主歌',
      { action: 'stems', continueAt: 30, stemType: 'lead_vocal' },
    ],
  ])('%s', (_name, typed, parsed, action, text, prompt, want) => {
    expect(parseContinueAt(typed)).toBe(parsed);
    expect(followUpRequest(action, text, prompt, parsed)).toEqual(want);
  });
});

it('writes speeds in their shortest decimal form', () => {
  const speech = guideTexts(audioModelProfiles.minimaxSpeech, 'male-qn-qingse');
  expect(speech.table).toContainEqual(['语速', '允许 0.5–2×，默认 1×。']);
  expect(speech.table).toContainEqual(['voice_id', 'male-qn-qingse']);
});

describe('checking a clone sample', () => {
  let clock: ManualClock;
  beforeEach(() => {
    clock = installManualClock();
  });
  afterEach(restoreFakes);

  function probe(behave: (audio: SampleAudio) => void) {
    const revoked: string[] = [];
    let made = 0;
    const created: SampleAudio[] = [];
    return {
      revoked,
      get made() {
        return made;
      },
      created,
      createUrl: () => `blob:sample-${++made}`,
      revokeUrl: (url: string) => void revoked.push(url),
      createAudio: () => {
        const element: SampleAudio = {
          preload: '',
          src: '',
          duration: NaN,
          onloadedmetadata: null,
          onerror: null,
          removeAttribute: () => undefined,
          load: () => queueMicrotask(() => behave(element)),
        };
        created.push(element);
        return element;
      },
    };
  }
  const withDuration = (seconds: number) => (element: SampleAudio) => {
    element.duration = seconds;
    element.onloadedmetadata?.();
  };

  it.each([
    [10, true],
    [300, true],
    [9.9, false],
    [300.1, false],
    [Infinity, false],
  ])('%s s passes: %s', async (seconds, passes) => {
    const fake = probe(withDuration(seconds));
    const outcome = checkCloneSample(new Blob(['x']), fake);
    if (passes) await expect(outcome).resolves.toBe(seconds);
    else await expect(outcome).rejects.toThrow(SAMPLE_TEXTS.outOfRange);
    expect(fake.revoked).toEqual(['blob:sample-1']);
    expect(fake.created[0].preload).toBe('metadata');
  });

  it('fails an unreadable file, gives up on one that never answers, and checks the same file again', async () => {
    await expect(
      checkCloneSample(
        new Blob(['x']),
        probe((element) => element.onerror?.()),
      ),
    ).rejects.toThrow(SAMPLE_TEXTS.unreadable);
    const silent = probe(() => undefined);
    const file = new Blob(['x']);
    const waiting = checkCloneSample(file, silent);
    const settled = waiting.catch((error: Error) => error.message);
    clock.advance(10_000);
    expect(await settled).toBe(SAMPLE_TEXTS.unreadable);
    expect(silent.revoked).toEqual(['blob:sample-1']);
    const again = probe(withDuration(12));
    await checkCloneSample(file, again);
    await checkCloneSample(file, again);
    expect(again.made).toBe(2);
  });
});
