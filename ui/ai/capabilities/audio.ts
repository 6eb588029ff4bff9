// Speech, music and sound-design profiles, with the audio node's vocabulary.

export type AudioMode = 'speech' | 'music' | 'sound-design';

export interface AudioVoice {
  id: string;
  label: string;
}

export interface AudioModelProfile {
  mode: AudioMode;
  defaultSpeed: number;
  speedRange: { min: number; max: number; step: number };
  defaultInstrumental: boolean;
  supportsCustomLyrics: boolean;
  supportsNegativeStyle: boolean;
  defaultVoiceId?: string;
  voices: readonly AudioVoice[];
  supportsReferenceAudio: boolean;
  voiceCloneAvailability: 'direct-upload' | 'unsupported';
  voiceCloneProvider?: string;
}

export const speechVoicePresets: readonly AudioVoice[] = [
  { id: 'male-qn-qingse', label: '青涩青年' },
  { id: 'male-qn-jingying', label: '精英青年' },
  { id: 'male-qn-badao', label: '霸道青年' },
  { id: 'male-qn-daxuesheng', label: '青年学生' },
  { id: 'female-shaonv', label: '少女' },
  { id: 'female-yujie', label: '御姐' },
  { id: 'female-chengshu', label: '成熟女声' },
  { id: 'female-tianmei', label: '甜美女声' },
];

const common = {
  defaultSpeed: 1,
  speedRange: { min: 0.5, max: 2, step: 0.1 },
  defaultInstrumental: true,
  supportsCustomLyrics: false,
  supportsNegativeStyle: false,
  voices: [],
  supportsReferenceAudio: false,
  voiceCloneAvailability: 'unsupported',
} as const;

export const audioModelProfiles: Readonly<
  Record<'minimaxSpeech' | 'speech' | 'music' | 'soundDesign', AudioModelProfile>
> = {
  minimaxSpeech: {
    ...common,
    mode: 'speech',
    defaultVoiceId: 'male-qn-qingse',
    voices: speechVoicePresets,
    voiceCloneAvailability: 'direct-upload',
    voiceCloneProvider: 'minimax',
  },
  speech: { ...common, mode: 'speech' },
  music: { ...common, mode: 'music', supportsCustomLyrics: true, supportsNegativeStyle: true },
  soundDesign: { ...common, mode: 'sound-design', supportsReferenceAudio: true },
};

export function getAudioModelProfile(id: string): AudioModelProfile {
  const key = String(id ?? '')
    .trim()
    .toLowerCase();
  if (key === 'suno_music' || key.startsWith('suno-')) return audioModelProfiles.music;
  if (key.includes('doubao-seed-audio')) return audioModelProfiles.soundDesign;
  if (key.includes('minimax') || key.startsWith('speech-2')) return audioModelProfiles.minimaxSpeech;
  return audioModelProfiles.speech;
}

export function clampAudioSpeed(id: string, speed: unknown): number {
  const profile = getAudioModelProfile(id);
  if (typeof speed !== 'number' || !Number.isFinite(speed)) return profile.defaultSpeed;
  return Math.min(profile.speedRange.max, Math.max(profile.speedRange.min, speed));
}

export const musicStyles: readonly string[] = [
  '流行',
  '电影感',
  '电子',
  '摇滚',
  '民谣',
  '爵士',
  '古风',
  '轻音乐',
  'R&B',
  'Hip-Hop',
];

export const negativeMusicStyles: readonly string[] = [
  '噪声',
  '失真',
  '杂音',
  '过度混响',
  '刺耳高频',
  '低清人声',
  '机械感',
];

export interface MusicPromptTemplate {
  id: string;
  label: string;
  prompt: string;
  styles: readonly string[];
}

export const musicPromptTemplates: readonly MusicPromptTemplate[] = [
  {
    id: 'cinematic-trailer',
    label: '电影预告',
    prompt: '电影预告配乐，前段克制铺陈，中段加入弦乐与低频鼓点，结尾形成强烈情绪高潮，层次清晰。',
    styles: ['电影感'],
  },
  {
    id: 'brand-commercial',
    label: '品牌广告',
    prompt: '高级品牌广告音乐，节奏明快但不过度抢戏，旋律简洁易记，适合作为产品展示背景。',
    styles: ['流行', '轻音乐'],
  },
  {
    id: 'emotional-story',
    label: '情绪叙事',
    prompt: '温暖而克制的叙事音乐，从轻柔钢琴开始，逐步加入弦乐，保留呼吸感和情绪留白。',
    styles: ['电影感', '轻音乐'],
  },
  {
    id: 'energetic-cut',
    label: '快剪卡点',
    prompt: '适合短视频快剪的卡点音乐，鼓点明确，段落转换清晰，前五秒快速建立记忆点。',
    styles: ['电子', 'Hip-Hop'],
  },
];

export const audioWorkbenchHints = {
  musicPrompt: '写清主题、情绪、速度、乐器、段落变化和使用场景，比只写一种曲风更稳定。',
  voice: '音色决定人物感，语速决定节奏。广告通常 1.0–1.2×，旁白通常 0.85–1.0×。',
  reference: '上传的音频会成为画布素材并可供下游视频多参考使用；当前 Suno 文字生成线路不会自动把它作为音乐参考。',
  clone:
    '选择 10 秒–5 分钟的清晰单人干声。上传和克隆会固定在同一条 MiniMax 线路；新音色需在 7 天内至少合成一次，避免被上游清理。',
} as const;
