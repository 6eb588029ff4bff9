// The story panel's analysis by fixed rules and word lists: segments, asset drafts and shot lists.
// No model is asked. Lengths count code points, so a character outside the basic plane is one.
import { createSegmentId, createShotId, createStoryAssetId } from './storyboardDocument';
import type { ExtractedStoryAsset, StoryboardRow, StoryMode, StorySegment } from '../canvas/records/storyboard';

export const STORY_MESSAGES = {
  emptyStory: '请先上传或填写剧情文本',
  emptySource: '请先分析或填写剧情文本',
  emptySegment: '请先选择分集内容',
  split: (count: number) => `已分析出 ${count} 个段落`,
  extracted: (count: number) => `已提取 ${count} 个资产草稿`,
  shots: (count: number) => `已生成 ${count} 条影视分镜提示`,
  assetSent: (name: string) => `${name} 的提示词已发送`,
  uploadFailed: 'Doodle story upload failed:',
} as const;

const length = (text: string) => [...text].length;
const head = (text: string, count: number) => [...text].slice(0, count).join('');
const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

const SEGMENT_SECONDS = { perChars: 28, step: 15, min: 15, max: 180 };
const MAX_SEGMENTS = 24;
const MAX_CHUNK = 420;
const TITLE_LENGTH = 18;
const MAX_ASSETS = 10;

export function estimateSegmentDuration(text: string): number {
  const seconds = Math.ceil(length(text.trim()) / SEGMENT_SECONDS.perChars) * SEGMENT_SECONDS.step;
  return clamp(seconds || SEGMENT_SECONDS.step, SEGMENT_SECONDS.min, SEGMENT_SECONDS.max);
}

const NUMERALS = '一二三四五六七八九十百千万\\d';
const MARKERS: Readonly<Record<StoryMode, RegExp | null>> = {
  novel: new RegExp(`(?=第[${NUMERALS}]+[章节集回]|chapter\\s+\\d|\\n\\s*\\d+[.、])`, 'giu'),
  script: new RegExp(`(?=(?:场次|场景|第[${NUMERALS}]+场|INT\\.|EXT\\.|内景|外景|镜头)\\s*[:：\\d])`, 'giu'),
  copy: null,
};
const SENTENCE_END = /[。！？.!?]/u;
const LEADING_NUMBERING = new RegExp(`^(?:第?[${NUMERALS}]+[章节集回场]?)?[.、:：\\s-]*`, 'u');

/**
 * Chunks of the longest run of up to 420 characters followed by a sentence end (which joins it) or
 * by the end of the text. A stretch of more than 420 characters without a sentence end is cut
 * after 420, so no text is ever dropped.
 */
export function chunkStory(text: string): string[] {
  const chars = [...text];
  const chunks: string[] = [];
  for (let start = 0; start < chars.length;) {
    let end = chars.length;
    if (chars.length - start > MAX_CHUNK) {
      end = start + MAX_CHUNK;
      for (let at = start + MAX_CHUNK; at > start; at -= 1) {
        if (SENTENCE_END.test(chars[at])) {
          end = at + 1;
          break;
        }
      }
    }
    const chunk = chars.slice(start, end).join('').trim();
    if (chunk) chunks.push(chunk);
    start = end;
  }
  return chunks;
}

function storyPieces(text: string, mode: StoryMode): string[] {
  const marker = MARKERS[mode];
  const marked = (marker ? text.split(marker) : [text]).map((piece) => piece.trim()).filter(Boolean);
  if (marked.length > 1) return marked;
  const lines = text
    .split(/\r?\n/u)
    .map((line) => line.trim())
    .filter(Boolean);
  if (lines.length >= 2) return lines;
  const chunks = chunkStory(text);
  return chunks.length > 0 ? chunks : [text];
}

export function segmentTitle(piece: string, position: number, mode: StoryMode): string {
  const firstLine = piece.split(/\r?\n/u)[0] ?? '';
  const title = head(firstLine.replace(LEADING_NUMBERING, '').trim(), TITLE_LENGTH);
  if (title) return title;
  return mode === 'copy' ? `文案段落 ${position + 1}` : `分集 ${position + 1}`;
}

/** Null when the story is blank. */
export function splitStorySegments(storyText: string, mode: StoryMode): StorySegment[] | null {
  const text = storyText.trim();
  if (!text) return null;
  return storyPieces(text, mode)
    .slice(0, MAX_SEGMENTS)
    .map((content, index) => ({
      id: createSegmentId(index),
      title: segmentTitle(content, index, mode),
      content,
      durationSec: estimateSegmentDuration(content),
    }));
}

export const CHARACTER_ENDINGS = [
  '青年',
  '男人',
  '女人',
  '女孩',
  '男孩',
  '老人',
  '警察',
  '医生',
  '老师',
  '导演',
  '主角',
  '母亲',
  '父亲',
  '怪物',
  '机器人',
] as const;
export const SCENE_WORDS = [
  '雨夜',
  '街道',
  '房间',
  '办公室',
  '学校',
  '医院',
  '车站',
  '城市',
  '森林',
  '荒野',
  '海边',
  '仓库',
  '走廊',
  '天台',
  '地铁',
] as const;
export const PROP_WORDS = [
  '手机',
  '怀表',
  '钥匙',
  '照片',
  '信封',
  '汽车',
  '刀',
  '枪',
  '背包',
  '项链',
  '面具',
  '门票',
  '文件',
] as const;

const CHARACTER_RUN = new RegExp(`[\\u4e00-\\u9fa5A-Za-z0-9]{2,8}(?:${CHARACTER_ENDINGS.join('|')})`, 'gu');
const KIND_WORDS = { character: '角色', scene: '场景', prop: '道具' } as const;
const ASSET_PROMPT_TAIL = [
  '影视概念设计，真实材质，清晰轮廓，可作为后续分镜参考资产',
  'cinematic production design, high detail, consistent visual reference',
];
const DEFAULT_ASSETS: readonly [ExtractedStoryAsset['type'], string][] = [
  ['character', '主角'],
  ['scene', '核心场景'],
  ['prop', '关键道具'],
];

/** The words of a list in the order they first appear in the text. */
function wordsByAppearance(text: string, words: readonly string[]): string[] {
  return words
    .map((word) => ({ word, at: text.indexOf(word) }))
    .filter(({ at }) => at >= 0)
    .sort((a, b) => a.at - b.at)
    .map(({ word }) => word);
}

function assetType(name: string): ExtractedStoryAsset['type'] {
  if (SCENE_WORDS.some((word) => name.includes(word))) return 'scene';
  if (PROP_WORDS.some((word) => name.includes(word))) return 'prop';
  return 'character';
}

export const assetPrompt = (name: string, type: ExtractedStoryAsset['type']) =>
  [`${name}，符合剧情气质的${KIND_WORDS[type]}设定`, ...ASSET_PROMPT_TAIL].join('，');

/** Null when the source is blank; three defaults when nothing is found. */
export function extractStoryAssets(source: string): ExtractedStoryAsset[] | null {
  const text = source.trim();
  if (!text) return null;
  const found = [
    ...(text.match(CHARACTER_RUN) ?? []),
    ...wordsByAppearance(text, SCENE_WORDS),
    ...wordsByAppearance(text, PROP_WORDS),
  ];
  const names = [...new Set(found)].slice(0, MAX_ASSETS);
  const drafts: [ExtractedStoryAsset['type'], string][] =
    names.length > 0 ? names.map((name) => [assetType(name), name]) : [...DEFAULT_ASSETS];
  return drafts.map(([type, name], index) => ({
    id: createStoryAssetId(index),
    type,
    name,
    selected: index === 0,
    prompt: assetPrompt(name, type),
  }));
}

const CAMERA_SETUPS = [
  'ARRI Alexa 35 + Cooke S4/i 35mm，T2.8，Steadicam 缓慢推进，2.39:1，柔和胶片质感',
  'Sony Venice 2 + Atlas Orion Anamorphic 40mm，T2.0，低机位横移，宽银幕变形镜头眩光',
  'RED V-Raptor 8K + Zeiss Supreme Prime 85mm，T1.5，手持近景跟拍，低照度颗粒感',
  'ARRI Alexa Mini LF + ARRI Signature Prime 50mm，T2.5，固定中景，浅景深，高动态范围',
  'Blackmagic URSA Cine + Leica Summilux-C 100mm Macro，T2.0，极特写，硬侧光',
];
const CAMERA_MOVES = ['缓慢推进', '高位俯拍后轻微下摇', '手持跟拍', '固定镜头压迫构图', '横移揭示空间', '快速切到特写'];
const SHOT_LENGTH = { min: 1.5, max: 3.5 };
const SHOT_COUNT = { min: 5, max: 10 };
const SHOT_TEXTS = {
  contentTail: '。动作明确，人物关系和空间方向清楚。',
  lightingTail: '，灯光依据剧情情绪设置冷暖对比和主体轮廓光。',
  firstSound: '环境声建立空间，低频氛围进入。',
  sound: '动作声、呼吸声或场景声随镜头推进增强。',
  lastTransition: '留白后结束。',
  transition: '按动作或视线方向切到下一镜。',
};

/** Rows for a text lasting the segment's seconds (or the text's estimate); null when the text is blank. */
export function generateShotList(source: string, durationSec: number | undefined): StoryboardRow[] | null {
  const text = source.trim();
  if (!text) return null;
  const total = Math.max(SEGMENT_SECONDS.min, durationSec ?? estimateSegmentDuration(text));
  const count = clamp(Math.ceil(total / 2), SHOT_COUNT.min, SHOT_COUNT.max);
  const sentences = text
    .split(/[。！？.!?\n]+/u)
    .map((sentence) => sentence.trim())
    .filter(Boolean);
  const rows: StoryboardRow[] = [];
  let start = 0;
  for (let index = 0; index < count; index += 1) {
    const isLast = index === count - 1;
    const span = isLast ? total - start : clamp(total / count, SHOT_LENGTH.min, SHOT_LENGTH.max);
    const end = Math.min(total, start + span);
    const sentence = sentences.length > 0 ? sentences[index % sentences.length] : head(text, 80);
    rows.push({
      id: createShotId(index),
      shotNo: index + 1,
      time: `${start.toFixed(1)}s-${end.toFixed(1)}s`,
      imageCue: `${index + 1}号镜头画面示意`,
      content: sentence + SHOT_TEXTS.contentTail,
      cameraMove: CAMERA_MOVES[index % CAMERA_MOVES.length],
      cameraAndLighting: CAMERA_SETUPS[index % CAMERA_SETUPS.length] + SHOT_TEXTS.lightingTail,
      sound: index === 0 ? SHOT_TEXTS.firstSound : SHOT_TEXTS.sound,
      transition: isLast ? SHOT_TEXTS.lastTransition : SHOT_TEXTS.transition,
    });
    start = end;
  }
  return rows;
}

/** The generation prompt of a whole shot list: one line per row. */
export const shotListPrompt = (rows: readonly StoryboardRow[]) =>
  rows
    .map((row) => `${row.shotNo}. ${row.time}｜${row.content}｜${row.cameraMove}｜${row.cameraAndLighting}`)
    .join('\n');

/** The prompt of one shot: six lines. */
export const shotPrompt = (row: StoryboardRow) =>
  [row.time, row.content, row.cameraMove, row.cameraAndLighting, row.sound, row.transition].join('\n');

export type StoryChoiceKey = 'style' | 'camera' | 'shot';
export const CUSTOM_CHOICE = '自定义';
export const STORY_CHOICES: Readonly<Record<StoryChoiceKey, { label: string; options: readonly string[] }>> = {
  style: { label: '风格', options: ['写实', '动画', '电影感', '水彩', CUSTOM_CHOICE] },
  camera: {
    label: '电影机',
    options: [
      'ARRI Alexa 35 + Cooke S4/i 35mm T2.8',
      'Sony Venice 2 + Atlas Orion 40mm T2.0',
      'RED V-Raptor 8K + Zeiss Supreme Prime 85mm T1.5',
      'ARRI Mini LF + Signature Prime 50mm T2.5',
      CUSTOM_CHOICE,
    ],
  },
  shot: {
    label: '镜头',
    options: ['中景 Steadicam 缓慢推进', '近景手持跟拍', '大远景低机位横移', '极特写 100mm 微距', CUSTOM_CHOICE],
  },
};
export type StoryChoices = Record<StoryChoiceKey, string>;
export const OPENING_STORY_CHOICES: StoryChoices = {
  style: STORY_CHOICES.style.options[0],
  camera: STORY_CHOICES.camera.options[0],
  shot: STORY_CHOICES.shot.options[0],
};
