import { describe, expect, it } from 'vitest';
import { audioPlaceholder, type AudioPlaceholderInput } from './audioPlaceholder';

const base: AudioPlaceholderInput = {
  mode: 'music',
  transformSource: false,
  transformAction: undefined,
  customLyrics: false,
  language: 'zh',
  speechPlaceholder: '描述你想要生成的音频...',
};

describe('audioPlaceholder', () => {
  it.each([
    [{ transformSource: true, transformAction: 'cover' }, '补充翻唱要求（可选）...'],
    [{ transformSource: true, transformAction: 'extend' }, '输入续写歌词或续写方向（可选）...'],
    [{ customLyrics: true }, '输入歌词，可使用 [Verse]、[Chorus] 等段落标记...'],
    [{ customLyrics: true, language: 'en' }, 'Enter lyrics with sections such as [Verse] and [Chorus]...'],
    [{}, '描述音乐主题、情绪、风格与使用场景...'],
    [
      { mode: 'sound-design', language: 'en' },
      'Describe ambience, sound sources, materials, distance, and change over time...',
    ],
    [{ mode: 'speech', customLyrics: true }, '描述你想要生成的音频...'],
  ] as const)('%j asks for %s', (input, text) => {
    expect(audioPlaceholder({ ...base, ...input })).toBe(text);
  });
});
