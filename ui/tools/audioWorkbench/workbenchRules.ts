// The audio workbench's rules without any drawing: which sections a mode has, what the dialog
// starts on, the requests its three actions send, and the texts of its guide.
import type { AudioMode, AudioModelProfile } from '../../ai/capabilities/audio';
import type { CanvasNode } from '../../canvas/model';
import { clock, DELAYS } from '../../foundation/clock';

export type WorkbenchSection = 'create' | 'voice' | 'reference' | 'guide';
export type FollowUpAction = 'extend' | 'cover' | 'stems';
export type AssistantKind = 'lyrics' | 'sound-design';

export const WORKBENCH_SECTIONS: readonly { id: WorkbenchSection; label: string }[] = [
  { id: 'create', label: '创作' },
  { id: 'voice', label: '声音与音色' },
  { id: 'reference', label: '参考与用途' },
  { id: 'guide', label: '模型教程' },
];

export const sectionsFor = (mode: AudioMode) =>
  WORKBENCH_SECTIONS.filter((section) => section.id !== 'voice' || mode === 'speech');

export interface OpeningState {
  section: WorkbenchSection;
  assistantKind: AssistantKind;
  action: FollowUpAction;
}

const FOLLOW_UP_IDS: readonly FollowUpAction[] = ['extend', 'cover', 'stems'];
const SECTION_IDS = new Set<string>(WORKBENCH_SECTIONS.map((section) => section.id));

/** What the dialog shows on opening; a stored "voice" outside speech opens "create" and stays stored. */
export function openingState(node: CanvasNode, mode: AudioMode): OpeningState {
  const stored = node.audioWorkbenchSection ?? 'create';
  const known = SECTION_IDS.has(stored) ? (stored as WorkbenchSection) : 'create';
  const action = (FOLLOW_UP_IDS as readonly string[]).includes(node.audioTransformAction ?? '')
    ? (node.audioTransformAction as FollowUpAction)
    : 'extend';
  return {
    section: known === 'voice' && mode !== 'speech' ? 'create' : known,
    assistantKind: mode === 'music' && node.audioCustomMode === true ? 'lyrics' : 'sound-design',
    action,
  };
}

/** The text the assistant gets: the idea, else the prompt; undefined when both are blank. */
export function assistantRequestText(idea: string, promptText: string): string | undefined {
  return idea.trim() || promptText.trim() || undefined;
}

/** What a written draft changes besides the prompt: only a music node's lyrics switches. */
export function assistantDraftPatch(mode: AudioMode, kind: AssistantKind): Partial<CanvasNode> {
  if (mode !== 'music') return {};
  return kind === 'lyrics' ? { audioCustomMode: true, audioInstrumental: false } : { audioCustomMode: false };
}

export interface FollowUpRequest {
  action: FollowUpAction;
  prompt?: string;
  continueAt: number;
  stemType: 'lead_vocal';
}

export function followUpRequest(
  action: FollowUpAction,
  text: string,
  promptText: string,
  continueAt: number,
): FollowUpRequest {
  const own = text.trim();
  const prompt =
    action === 'stems' ? undefined : action === 'cover' ? own || undefined : own || promptText.trim() || undefined;
  return { action, ...(prompt ? { prompt } : {}), continueAt, stemType: 'lead_vocal' };
}

/** A typed start second: at least 1, fractions kept, an empty or odd entry read as 1. */
export function parseContinueAt(typed: string): number {
  const value = Number(typed);
  return typed.trim() !== '' && Number.isFinite(value) ? Math.max(1, value) : 1;
}

export const DEFAULT_CONTINUE_AT = 30;

/** The voice id a speech request carries now. */
export function voiceIdInUse(node: CanvasNode, profile: Pick<AudioModelProfile, 'defaultVoiceId'>): string {
  return node.audioCustomVoiceId?.trim() || node.audioVoiceId || profile.defaultVoiceId || '';
}

const sourceTaskIdOf = (node: CanvasNode) => {
  const task = node.mediaTask?.taskId;
  return node.audioSourceTaskId?.trim() || (typeof task === 'string' ? task.trim() : '');
};

export const hasSourceTask = (node: CanvasNode) => sourceTaskIdOf(node) !== '';

export interface SourceBadge {
  ready: boolean;
  text: string;
}

/** The badge over the follow-up actions: the song an action would work on. */
export function sourceBadge(source: { taskId: string; trackIndex: number } | undefined): SourceBadge {
  if (!source) return { ready: false, text: '暂无源任务' };
  return { ready: true, text: `源任务 ${source.taskId.slice(-8)} · 第${source.trackIndex}首` };
}

export function canRunFollowUp(
  node: CanvasNode,
  action: FollowUpAction,
  offered: readonly string[],
  busy: boolean,
): boolean {
  return !busy && offered.includes(action) && hasSourceTask(node);
}

export function cloneButtonLabel(node: CanvasNode, hasSample: boolean, busy: boolean): string {
  if (busy) return node.audioCloneStatus === 'cloning' ? '正在创建音色' : '正在上传样本';
  return node.audioCloneFileId && !hasSample ? '重试创建音色' : '上传并创建音色';
}

export function sampleLine(node: CanvasNode, seconds: number | undefined): string | undefined {
  if (seconds === undefined && !node.audioCloneFileId) return undefined;
  const head = seconds === undefined ? '样本已上传，可直接重试克隆' : `样本时长 ${Math.round(seconds)} 秒`;
  return node.audioCloneRouteId ? `${head} · 锁定线路 ${node.audioCloneRouteId}` : head;
}

export const defaultVoiceIdField = (node: CanvasNode, at: number) => node.audioCustomVoiceId || `zelk_${at}`;

/** Numbers as their shortest decimal form: 0.5, 2, 1. */
const shortest = (value: number) => String(Number(value.toFixed(6)));

export interface GuideTexts {
  steps: readonly [string, string][];
  table: readonly [string, string][];
  notes: readonly string[];
}

const COMMON_NOTES = [
  '生成失败时先检查线路、模型、必填文本与音色 ID；失败不会自动换成另一个模型充数。',
  '音频生成成功后会进入“音频历史”，历史素材会保留当时所选模型。',
];

export function guideTexts(profile: AudioModelProfile, voiceId: string): GuideTexts {
  if (profile.mode === 'music') {
    return {
      steps: [
        ['1. 选择模式', '灵感创作适合快速出歌；自定义歌词可用段落标签控制结构。'],
        ['2. 写音乐要求', '写清主题、情绪、速度、乐器、人声与段落变化。'],
        ['3. 生成与复用', '生成后可试听、下载、进入音频历史，并连接到支持音频参考的视频节点。'],
      ],
      table: [
        ['提示词', '描述歌曲主题、情绪、速度、乐器、演唱方式和结构。'],
        ['风格 / 排除项', '建议 1–3 个核心风格；排除失真、刺耳高频或过度混响。'],
        ['纯音乐', '开启后不生成人声；关闭后建议提供歌词或明确人声主题。'],
        ['自定义歌词', '使用 [Verse]、[Chorus]、[Bridge] 等标签组织段落。'],
      ],
      notes: [
        ...COMMON_NOTES,
        'Suno 高级处理按当前线路真实验收结果开放；当前贞贞线路开放续写和 lead_vocal 人声分轨，风格翻唱维护中。必须先有当前节点真实生成得到的 task_id，操作会新建异步任务并按实际用量计费。',
      ],
    };
  }
  if (profile.mode === 'sound-design') {
    return {
      steps: [
        ['1. 写明场景', '先写环境，再写声音来源、材质、距离和空间感。'],
        ['2. 控制变化', '补充强弱、远近、节奏和目标时长，并明确不要音乐或人声。'],
        ['3. 生成与复用', '结果可作为音效素材，也可连接给支持多参考的视频模型。'],
      ],
      table: [
        ['提示词', '描述可听见的事件，不要只写画面。'],
        [
          '参考音频',
          profile.supportsReferenceAudio
            ? '当前模型声明支持参考音频；实际是否提交由线路能力决定。'
            : '当前线路未开放作为本次生成输入。',
        ],
        ['适合场景', '环境声、转场、拟音、机械声、自然声和视频氛围底。'],
        ['避免写法', '避免抽象词堆叠；把“高级、震撼”改写成具体声音变化。'],
      ],
      notes: [...COMMON_NOTES, '参考音频能否真正参与本次生成，以当前中转文档与线路返回为准。'],
    };
  }
  const { min, max } = profile.speedRange;
  return {
    steps: [
      ['1. 写台词', '正文只放需要朗读的内容，人物与情绪要求写进提示描述。'],
      ['2. 选音色语速', '选择系统音色或已克隆 voice_id，再调整语速。'],
      ['3. 试听与修正', '先短句试听；停顿、数字和专有名词不自然时改写文本后重试。'],
    ],
    table: [
      ['台词', '只写要朗读的正文；长文本建议按自然段拆分。'],
      ['voice_id', voiceId || '尚未选择音色。'],
      ['语速', `允许 ${shortest(min)}–${shortest(max)}×，默认 ${shortest(profile.defaultSpeed)}×。`],
      [
        '声音克隆',
        profile.voiceCloneAvailability === 'direct-upload'
          ? '支持上传 10 秒–5 分钟清晰单人干声创建音色。'
          : '当前模型不支持在此直接创建音色。',
      ],
    ],
    notes: [...COMMON_NOTES, '克隆音色只在声明支持的 MiniMax 语音线路显示，创建与首次合成必须使用同一路线。'],
  };
}

export const SAMPLE_TEXTS = {
  unreadable: '无法读取音频时长，请换用 MP3、M4A 或 WAV。',
  outOfRange: '克隆样本需要 10 秒–5 分钟。',
} as const;

const MIN_SAMPLE_SECONDS = 10;
const MAX_SAMPLE_SECONDS = 300;

export interface SampleAudio {
  preload: string;
  src: string;
  duration: number;
  onloadedmetadata: (() => void) | null;
  onerror: (() => void) | null;
  removeAttribute(name: string): void;
  load(): void;
}

export interface SampleProbe {
  createAudio(): SampleAudio;
  createUrl(file: Blob): string;
  revokeUrl(url: string): void;
}

/**
 * The sample's duration when it is 10 s to 5 min; throws the user's text otherwise. A file whose
 * metadata never arrives gives up after a while instead of waiting for ever.
 */
export function checkCloneSample(file: Blob, probe: SampleProbe): Promise<number> {
  const url = probe.createUrl(file);
  const audio = probe.createAudio();
  return new Promise<number>((resolve, reject) => {
    const timer = clock().setTimeout(
      () => finish(() => reject(new Error(SAMPLE_TEXTS.unreadable))),
      DELAYS.cloneSampleProbe,
    );
    const finish = (settle: () => void) => {
      clock().clearTimeout(timer);
      audio.onloadedmetadata = null;
      audio.onerror = null;
      audio.removeAttribute('src');
      probe.revokeUrl(url);
      settle();
    };
    audio.onloadedmetadata = () => {
      const seconds = audio.duration;
      const fits = Number.isFinite(seconds) && seconds >= MIN_SAMPLE_SECONDS && seconds <= MAX_SAMPLE_SECONDS;
      finish(() => (fits ? resolve(seconds) : reject(new Error(SAMPLE_TEXTS.outOfRange))));
    };
    audio.onerror = () => finish(() => reject(new Error(SAMPLE_TEXTS.unreadable)));
    audio.preload = 'metadata';
    audio.src = url;
    audio.load();
  });
}
