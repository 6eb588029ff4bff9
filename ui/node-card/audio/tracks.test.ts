import { describe, expect, it } from 'vitest';
import type { MusicTrack } from '../../ai/readers/results';
import type { CanvasNode, AudioTrack } from '../../canvas/model';
import { edge, node } from '../testing/planFixtures';
import { buildAudioTracks, cleanStemTracks, isAudioTransformSource, playableAudio, resolveSunoSource } from './tracks';

const track = (audioIndex: number, extra: Partial<MusicTrack> = {}): MusicTrack => ({
  audioIndex,
  url: `https://cdn.test/${audioIndex}.mp3`,
  ...extra,
});

describe('tracks of a music answer', () => {
  it.each([
    { name: 'two songs', tracks: [track(1), track(2)], options: {}, labels: ['第一首', '第二首'], active: 1 },
    {
      name: 'a stems result',
      tracks: [track(1, { title: 'Instrumental' }), track(2, { title: 'Lead Vocal' })],
      options: { action: 'stems' },
      labels: ['伴奏轨', '人声轨'],
      active: 2,
    },
    {
      name: 'two vocal stems',
      tracks: [track(1, { stemType: 'vocals' }), track(2, { stemType: 'vocals' })],
      options: { action: 'stems' },
      labels: ['人声轨 1', '人声轨 2'],
      active: 1,
    },
    {
      name: 'a vocal title outside stems',
      tracks: [track(1, { title: 'my vocal take' })],
      options: {},
      labels: ['人声轨'],
      active: 1,
    },
    {
      name: 'a piano vocal (not an accompaniment)',
      tracks: [track(1, { title: 'piano_vocal' }), track(2, { title: 'no vocals mix' })],
      options: {},
      labels: ['人声轨', '伴奏轨'],
      active: 1,
    },
    {
      name: 'stems without any stem named',
      tracks: [track(3), track(4, { stemType: 'drums' })],
      options: { action: 'stems' },
      labels: ['人声轨', '鼓组轨'],
      active: 3,
    },
    {
      name: 'an unknown stem and a third song',
      tracks: [track(1, { stemType: 'synth' }), track(2), track(3)],
      options: {},
      labels: ['分轨结果', '第二首', '第 3 首'],
      active: 1,
    },
  ])('$name', ({ tracks, options, labels, active }) => {
    const built = buildAudioTracks({ url: tracks[0].url, tracks }, options);
    expect(built.audioTracks.map((entry) => entry.displayLabel)).toEqual(labels);
    expect(built.audioActiveTrackIndex).toBe(active);
  });

  it('keeps the optional fields the answer had, and makes one track of a bare URL', () => {
    const built = buildAudioTracks({
      url: 'x',
      tracks: [
        track(1, { title: 'Song', duration: 61, lyrics: 'la', tags: 'pop', imageUrl: 'https://cdn.test/c.png' }),
      ],
    });
    expect(built.audioTracks[0]).toEqual({
      audioIndex: 1,
      url: 'https://cdn.test/1.mp3',
      displayLabel: '第一首',
      title: 'Song',
      duration: 61,
      lyrics: 'la',
      tags: 'pop',
      imageUrl: 'https://cdn.test/c.png',
    });
    expect(buildAudioTracks({ url: 'https://cdn.test/only.mp3' }).audioTracks).toEqual([
      { audioIndex: 1, url: 'https://cdn.test/only.mp3', displayLabel: '第一首' },
    ]);
  });
});

const audioNode = (extra: Partial<CanvasNode> = {}) => node('a', 'audio', extra);
const stored = (audioIndex: number, extra: Partial<AudioTrack> = {}): AudioTrack => ({
  audioIndex,
  url: `https://cdn.test/${audioIndex}.mp3`,
  ...extra,
});

describe('playable audio', () => {
  it.each([
    {
      name: 'the active track',
      node: audioNode({ audioTracks: [stored(1), stored(2)], audioActiveTrackIndex: 2 }),
      want: 'https://cdn.test/2.mp3',
    },
    {
      name: 'the first playable track when the active one is blank',
      node: audioNode({ audioTracks: [stored(1, { url: ' ' }), stored(2)], audioActiveTrackIndex: 1 }),
      want: 'https://cdn.test/2.mp3',
    },
    {
      name: 'an audio URL in the content',
      node: audioNode({ content: '{"audio_url":"https://cdn.test/c.mp3"}' }),
      want: 'https://cdn.test/c.mp3',
    },
    { name: 'a stored reference', node: audioNode({ content: 'assets/audio/a.wav' }), want: 'assets/audio/a.wav' },
    { name: 'a bare music task id', node: audioNode({ content: ' suno-task-12345 ' }), want: '' },
  ])('$name', ({ node: target, want }) => {
    expect(playableAudio(target)).toBe(want);
  });
});

describe('the song a follow-up works on', () => {
  const ownTask = { taskId: ' own-task-1 ' } as CanvasNode['mediaTask'];
  it.each([
    {
      name: 'own success wins over an upstream song',
      node: audioNode({
        mediaTask: ownTask,
        generationStatus: 'success',
        audioSourceTaskId: 'up-1',
        audioActiveTrackIndex: 2,
      }),
      want: { taskId: 'own-task-1', trackIndex: 2, own: true },
    },
    {
      name: 'the upstream song while the own task has not succeeded',
      node: audioNode({
        mediaTask: ownTask,
        generationStatus: 'failed',
        audioSourceTaskId: ' up-1 ',
        audioSourceTrackIndex: 0,
      }),
      want: { taskId: 'up-1', trackIndex: 1, own: false },
    },
    {
      name: 'an own task and no upstream',
      node: audioNode({ mediaTask: ownTask }),
      want: { taskId: 'own-task-1', trackIndex: 1, own: true },
    },
    { name: 'none', node: audioNode(), want: undefined },
  ])('$name', ({ node: target, want }) => {
    expect(resolveSunoSource(target)).toEqual(want);
  });

  it('is a transform source only with an audio node connected in and a source task', () => {
    const target = audioNode({ audioSourceTaskId: 'up-1' });
    const nodes = [target, node('s', 'audio'), node('i', 'image')];
    expect(isAudioTransformSource(target, nodes, [edge('s', 'a')])).toBe(true);
    expect(isAudioTransformSource(target, nodes, [edge('i', 'a')])).toBe(false);
    expect(isAudioTransformSource({ ...target, audioSourceTaskId: ' ' }, nodes, [edge('s', 'a')])).toBe(false);
  });
});

describe('the stems clean-up', () => {
  it('fills stems and labels, keeps given labels and makes the vocal active', () => {
    const cleaned = cleanStemTracks(
      audioNode({
        audioTransformAction: 'stems',
        audioTracks: [stored(1, { title: 'Instrumental', displayLabel: '伴奏' }), stored(2)],
        audioActiveTrackIndex: 1,
      }),
    );
    expect(cleaned).toEqual({
      audioTracks: [
        { ...stored(1), title: 'Instrumental', displayLabel: '伴奏', stemType: 'accompaniment' },
        { ...stored(2), displayLabel: '人声轨', stemType: 'lead_vocal' },
      ],
      audioActiveTrackIndex: 2,
      content: 'https://cdn.test/2.mp3',
    });
  });

  it.each([
    { name: 'another action', node: audioNode({ audioTransformAction: 'extend', audioTracks: [stored(1)] }) },
    {
      name: 'no playable track',
      node: audioNode({ audioTransformAction: 'stems', audioTracks: [stored(1, { url: '' })] }),
    },
    {
      name: 'tracks already in line (so it settles after one write)',
      node: audioNode({
        audioTransformAction: 'stems',
        audioTracks: [stored(1, { displayLabel: '人声轨', stemType: 'lead_vocal' })],
      }),
    },
  ])('leaves $name alone', ({ node: target }) => {
    expect(cleanStemTracks(target)).toBeUndefined();
  });
});
