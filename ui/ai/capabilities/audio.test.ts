import { describe, expect, it } from 'vitest';
import { audioModelProfiles, clampAudioSpeed, getAudioModelProfile, speechVoicePresets } from './audio';

describe('audio profiles', () => {
  it.each([
    ['suno_music', 'music'],
    ['Suno-5.5', 'music'],
    ['doubao-seed-audio-1.0', 'soundDesign'],
    ['minimax-speech-2.6-hd', 'minimaxSpeech'],
    [' speech-2.6-turbo ', 'minimaxSpeech'],
    ['tts-1', 'speech'],
  ] as const)('%s uses the %s profile', (id, profile) => {
    expect(getAudioModelProfile(id)).toBe(audioModelProfiles[profile]);
  });

  it('differ only where the table says', () => {
    const { minimaxSpeech, speech, music, soundDesign } = audioModelProfiles;
    for (const p of [minimaxSpeech, speech, music, soundDesign]) {
      expect(p).toMatchObject({
        defaultSpeed: 1,
        speedRange: { min: 0.5, max: 2, step: 0.1 },
        defaultInstrumental: true,
      });
    }
    expect(minimaxSpeech).toMatchObject({
      mode: 'speech',
      defaultVoiceId: 'male-qn-qingse',
      voiceCloneAvailability: 'direct-upload',
      voiceCloneProvider: 'minimax',
    });
    expect(minimaxSpeech.voices).toBe(speechVoicePresets);
    expect(speechVoicePresets.map((v) => v.id)).toEqual([
      'male-qn-qingse',
      'male-qn-jingying',
      'male-qn-badao',
      'male-qn-daxuesheng',
      'female-shaonv',
      'female-yujie',
      'female-chengshu',
      'female-tianmei',
    ]);
    expect(speech).toMatchObject({ mode: 'speech', voices: [], voiceCloneAvailability: 'unsupported' });
    expect(music).toMatchObject({ mode: 'music', supportsCustomLyrics: true, supportsNegativeStyle: true });
    expect(soundDesign).toMatchObject({
      mode: 'sound-design',
      supportsReferenceAudio: true,
      supportsCustomLyrics: false,
    });
  });

  it.each([
    [3, 2],
    [0.1, 0.5],
    [1.25, 1.25],
    ['1.5', 1],
    [NaN, 1],
    [undefined, 1],
  ])('clamps speed %s to %s', (speed, expected) => {
    expect(clampAudioSpeed('speech-2.6-hd', speed)).toBe(expected);
  });
});
