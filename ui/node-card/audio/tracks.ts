// The tracks kept on an audio node: how a music answer becomes labelled tracks, which one is
// active and playable, and which earlier song a music follow-up works on.
import { isSunoModel } from '../../ai/music';
import { findFirstAudioUrl, normalizeStemType, stemTypeOfTitle } from '../../ai/readers/audio';
import type { MusicTrack } from '../../ai/readers/results';
import { displayNodeType, type AudioTrack, type CanvasEdge, type CanvasNode } from '../../canvas/model';
import { ownEntry } from '../../foundation/ownEntry';

/** The estimated points of one music generation or music action on the cloud service. */
export const SUNO_ACTION_POINTS = 5;

export type SunoAction = 'extend' | 'cover' | 'stems';

export const STEM_LABELS: Readonly<Record<string, string>> = {
  lead_vocal: '人声轨',
  lead_vocals: '人声轨',
  vocals: '人声轨',
  vocal: '人声轨',
  backing_vocal: '和声轨',
  backing_vocals: '和声轨',
  instrumental: '伴奏轨',
  accompaniment: '伴奏轨',
  drum_kit: '鼓组轨',
  drums: '鼓组轨',
  bass: '贝斯轨',
  piano: '钢琴轨',
  electric_guitar: '电吉他轨',
};
const OTHER_STEM_LABEL = '分轨结果';
const DEFAULT_STEM = 'lead_vocal';

export const stemKey = (text: string | undefined): string => (text ? normalizeStemType(text) : '');
const stemLabel = (stem: string) => ownEntry(STEM_LABELS, stem) ?? OTHER_STEM_LABEL;

type TrackLike = Partial<Pick<AudioTrack, 'title' | 'displayLabel' | 'stemType'>>;

/** The stem a track is: named by its title (else label), else its stem type. */
export function classifyStemTrack(track: TrackLike): string {
  return stemTypeOfTitle(stemKey(track.title || track.displayLabel)) || stemKey(track.stemType);
}

export interface TrackActionOptions {
  action?: string;
  stemType?: string;
}

const actionStem = (options: TrackActionOptions) =>
  options.action === 'stems' ? stemKey(options.stemType || DEFAULT_STEM) : '';

const ORDINALS = ['第一首', '第二首'];

export function audioTrackLabel(
  track: TrackLike,
  position: number,
  total: number,
  options: TrackActionOptions = {},
  occurrence = position + 1,
  sameStemCount = total,
): string {
  if (track.displayLabel?.trim()) return track.displayLabel;
  const stem = stemKey(track.stemType) || actionStem(options);
  if (stem) return sameStemCount > 1 ? `${stemLabel(stem)} ${occurrence}` : stemLabel(stem);
  return ORDINALS[position] ?? `第 ${position + 1} 首`;
}

export interface AudioTracksPatch {
  audioTracks: AudioTrack[];
  audioActiveTrackIndex: number;
}

const OPTIONAL_FIELDS = ['title', 'duration', 'lyrics', 'tags', 'imageUrl'] as const;

/** For each stem in order: how often it came so far (from 1) and how often it comes at all. */
function stemOccurrences(stems: readonly string[]): { occurrence: number; count: number }[] {
  const perStem = new Map<string, number>();
  for (const stem of stems) perStem.set(stem, (perStem.get(stem) ?? 0) + 1);
  const seen = new Map<string, number>();
  return stems.map((stem) => {
    const occurrence = (seen.get(stem) ?? 0) + 1;
    seen.set(stem, occurrence);
    return { occurrence, count: perStem.get(stem)! };
  });
}

/** Labels the tracks of a music answer (or its one URL) and picks the active one. */
export function buildAudioTracks(
  result: { url: string; tracks?: readonly MusicTrack[] },
  options: TrackActionOptions = {},
): AudioTracksPatch {
  const wanted = actionStem(options);
  const input: MusicTrack[] = result.tracks?.length ? [...result.tracks] : [{ audioIndex: 1, url: result.url }];
  const stems = input.map((track) => classifyStemTrack(track) || wanted);
  const counts = stemOccurrences(stems);
  const audioTracks = input.map((track, position): AudioTrack => {
    const stem = stems[position];
    const { occurrence, count } = counts[position];
    const out: AudioTrack = {
      audioIndex: track.audioIndex,
      url: track.url,
      displayLabel: audioTrackLabel({ stemType: stem }, position, input.length, options, occurrence, count),
    };
    for (const key of OPTIONAL_FIELDS) if (track[key] !== undefined) Object.assign(out, { [key]: track[key] });
    if (stem) out.stemType = stem;
    return out;
  });
  const active = (wanted && audioTracks.find((track) => track.stemType === wanted)) || audioTracks[0];
  return { audioTracks, audioActiveTrackIndex: active?.audioIndex ?? 1 };
}

export const playableTracks = (node: Pick<CanvasNode, 'audioTracks'>): AudioTrack[] =>
  (node.audioTracks ?? []).filter((track) => typeof track?.url === 'string' && track.url.trim() !== '');

export function activeTrack(node: Pick<CanvasNode, 'audioTracks' | 'audioActiveTrackIndex'>): AudioTrack | undefined {
  const playable = playableTracks(node);
  const wanted = Math.max(1, node.audioActiveTrackIndex ?? playable[0]?.audioIndex ?? 1);
  return playable.find((track) => track.audioIndex === wanted) ?? playable[0];
}

/** A letter or digit and at least seven more of letters, digits, ".", "_", ":", "-". */
const BARE_TASK_ID = /^[A-Za-z0-9][A-Za-z0-9._:-]{7,}$/;
export const isBareTaskId = (text: string | undefined): boolean => BARE_TASK_ID.test(text?.trim() ?? '');

/** What the card plays, downloads and annotates; a content that is only a music task id gives nothing. */
export function playableAudio(node: Pick<CanvasNode, 'audioTracks' | 'audioActiveTrackIndex' | 'content'>): string {
  const track = activeTrack(node);
  if (track) return track.url;
  const content = node.content ?? '';
  if (isBareTaskId(content)) return '';
  return findFirstAudioUrl(content) || content;
}

/** An audio node fed by another audio node and carrying the source task of a music follow-up. */
export function isAudioTransformSource(
  node: CanvasNode,
  allNodes: readonly CanvasNode[],
  edges: readonly CanvasEdge[],
): boolean {
  if (displayNodeType(node.type) !== 'audio' || !node.audioSourceTaskId?.trim()) return false;
  const audioIds = new Set(allNodes.filter((n) => displayNodeType(n.type) === 'audio').map((n) => n.id));
  return edges.some((edge) => edge.target === node.id && audioIds.has(edge.source));
}

export interface SunoSource {
  taskId: string;
  trackIndex: number;
  /** The node's own finished task, not the upstream song. */
  own: boolean;
}

/** The song a follow-up works on: the node's own task once it succeeded (or with no upstream), else the upstream one. */
export function resolveSunoSource(node: CanvasNode): SunoSource | undefined {
  const own = (typeof node.mediaTask?.taskId === 'string' ? node.mediaTask.taskId : '').trim();
  const upstream = node.audioSourceTaskId?.trim() ?? '';
  if (own && (!upstream || node.generationStatus === 'success')) {
    return { taskId: own, trackIndex: Math.max(1, node.audioActiveTrackIndex ?? 1), own: true };
  }
  if (upstream) return { taskId: upstream, trackIndex: Math.max(1, node.audioSourceTrackIndex ?? 1), own: false };
  return undefined;
}

export const isSunoRequestModel = (id: string | undefined): boolean => isSunoModel(id ?? '');

/**
 * The tracks of a stems result brought in line with their stems: missing labels and stem types
 * filled, the lead vocal made active. Undefined when nothing needs changing.
 */
export function cleanStemTracks(
  node: Pick<CanvasNode, 'audioTransformAction' | 'audioTracks' | 'audioActiveTrackIndex'>,
): (AudioTracksPatch & { content: string }) | undefined {
  if (node.audioTransformAction !== 'stems') return undefined;
  const playable = playableTracks(node);
  if (playable.length === 0) return undefined;
  const stale = playable.some(
    (track) => !track.displayLabel || !track.stemType || stemKey(track.stemType) !== classifyStemTrack(track),
  );
  if (!stale) return undefined;
  const stems = playable.map((track) => classifyStemTrack(track) || DEFAULT_STEM);
  const counts = stemOccurrences(stems);
  const audioTracks = playable.map((track, position): AudioTrack => {
    const stem = stems[position];
    const { occurrence, count } = counts[position];
    const displayLabel = audioTrackLabel(
      { displayLabel: track.displayLabel, stemType: stem },
      position,
      playable.length,
      { action: 'stems' },
      occurrence,
      count,
    );
    return { ...track, stemType: stem, displayLabel };
  });
  const active = audioTracks.find((track) => track.stemType === DEFAULT_STEM) ?? audioTracks[0];
  return { audioTracks, audioActiveTrackIndex: active.audioIndex, content: active.url };
}
