// Which parts of the bar's top row a node shows, and the texts of the reference strip.
import { getAudioModelProfile } from '../../ai/capabilities/audio';
import { TEST_IDS } from '../../foundation/testIds';
import { displayNodeType, type CanvasNode, type NodePatch } from '../../canvas/model';
import type { EffectiveOptions } from '../options';
import type { UpstreamReference } from '../promptSegments';

export const TOP_ROW_TEXTS = {
  firstFrame: { title: '首帧', add: '添加首帧图片', missing: '请先连接首帧图片节点' },
  lastFrame: { title: '尾帧', add: '添加尾帧图片', missing: '请先连接尾帧图片节点' },
  swapFrames: '互换首帧和尾帧',
  addReference: '选择引用素材',
  addReferenceHint: '连接上游节点后可在此引用',
  connectFirst: '请先连接一个上游素材节点',
} as const;

export interface BarFeatures {
  /** An audio node that works on an upstream song. */
  transformSource: boolean;
  /** The upstream song's number, shown while there is a transform source. */
  transformSourceLabel: number | undefined;
  frameSlots: boolean;
  music: boolean;
  translate: boolean;
  presets: boolean;
  requestJson: boolean;
  /** Stems need no prompt: a note takes the editor's place. */
  stemsNote: boolean;
}

const GENERATED_TYPES = new Set(['text', 'image', 'video']);

export function barFeatures(type: string, options: EffectiveOptions, node: CanvasNode): BarFeatures {
  const transformSource = type === 'audio' && options.transformSource;
  const trackIndex = Number.isFinite(node.audioSourceTrackIndex) ? Number(node.audioSourceTrackIndex) : 0;
  return {
    transformSource,
    transformSourceLabel: transformSource ? Math.max(1, trackIndex) : undefined,
    frameSlots: type === 'video' && options.videoMode === 'first-last-frame',
    music: type === 'audio' && getAudioModelProfile(options.requestId).mode === 'music',
    translate: GENERATED_TYPES.has(type) || (type === 'audio' && !transformSource),
    presets: GENERATED_TYPES.has(type),
    requestJson: type === 'image' || type === 'video' || (type === 'audio' && !transformSource),
    stemsNote: transformSource && node.audioTransformAction === 'stems',
  };
}

const MULTI_REFERENCE_ORDER = ['image', 'video', 'audio', 'text'];

/** Pictures first, then videos, audio and texts, each group in reference order. */
export function multiReferenceOrder(references: readonly UpstreamReference[]): UpstreamReference[] {
  const rank = (reference: UpstreamReference) => {
    const type = displayNodeType(reference.type);
    return MULTI_REFERENCE_ORDER.indexOf(type === 'doodle' ? 'image' : type);
  };
  return references
    .map((reference, index) => ({ reference, index }))
    .sort((a, b) => rank(a.reference) - rank(b.reference) || a.index - b.index)
    .map((entry) => entry.reference);
}

export interface MusicSwitch {
  testId: string;
  label: string;
  on: boolean;
  title: string;
  text: string;
  /** Turning one on turns the other off. */
  patch: NodePatch;
}

export function musicSwitches(customLyrics: boolean, instrumental: boolean): MusicSwitch[] {
  return [
    {
      testId: TEST_IDS.canvasAudioCustomMode,
      label: '音乐创作模式',
      on: customLyrics,
      title: customLyrics ? '自定义歌词' : '灵感创作',
      text: customLyrics ? '歌词' : '灵感',
      patch: customLyrics ? { audioCustomMode: false } : { audioCustomMode: true, audioInstrumental: false },
    },
    {
      testId: TEST_IDS.canvasAudioInstrumentalMode,
      label: '人声模式',
      on: instrumental,
      title: instrumental ? '纯音乐' : '含人声',
      text: instrumental ? '纯音乐' : '人声',
      patch: instrumental ? { audioInstrumental: false } : { audioInstrumental: true, audioCustomMode: false },
    },
  ];
}
