// What the empty prompt of an audio node asks for, by profile and music switches.
import type { AudioMode } from '../../ai/capabilities/audio';
import type { Language } from '../../foundation/preferences';

export interface AudioPlaceholderInput {
  mode: AudioMode;
  transformSource: boolean;
  transformAction: string | undefined;
  customLyrics: boolean;
  language: Language;
  /** The dictionary's speech placeholder. */
  speechPlaceholder: string;
}

const TEXTS = {
  cover: ['补充翻唱要求（可选）...', 'Add optional cover instructions...'],
  continuation: ['输入续写歌词或续写方向（可选）...', 'Add optional continuation lyrics or direction...'],
  lyrics: [
    '输入歌词，可使用 [Verse]、[Chorus] 等段落标记...',
    'Enter lyrics with sections such as [Verse] and [Chorus]...',
  ],
  music: ['描述音乐主题、情绪、风格与使用场景...', 'Describe the theme, mood, style, and intended use...'],
  soundDesign: [
    '描述环境声、动作音效、材质、距离和声音变化...',
    'Describe ambience, sound sources, materials, distance, and change over time...',
  ],
} as const;

export function audioPlaceholder(input: AudioPlaceholderInput): string {
  const pick = (texts: readonly [string, string]) => texts[input.language === 'en' ? 1 : 0];
  if (input.mode === 'speech') return input.speechPlaceholder;
  if (input.mode === 'sound-design') return pick(TEXTS.soundDesign);
  if (input.transformSource) return pick(input.transformAction === 'cover' ? TEXTS.cover : TEXTS.continuation);
  return pick(input.customLyrics ? TEXTS.lyrics : TEXTS.music);
}
