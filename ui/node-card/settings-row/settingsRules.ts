// Plain rules of the settings row: what a model pick writes, the labels of the compact controls,
// the ratio glyphs, the style lists and the continue-at field.
import { getImageModelCapabilities } from '../../ai/capabilities/image';
import { getVideoModelCapabilities } from '../../ai/capabilities/video';
import { resolveRequestModelId, type ModelDefinition } from '../../ai/catalog';
import type { ImageQuality, NodePatch } from '../../canvas/model';
import type { EffectiveOptions } from '../options';

/** What picking a model writes into a node of the given display type. */
export function modelPickPatch(type: string, model: ModelDefinition, options: EffectiveOptions): NodePatch {
  const requestId = resolveRequestModelId(model);
  if (type === 'image') {
    const record = getImageModelCapabilities(requestId);
    const allowed = record.ratios.filter((ratio) => ratio !== 'auto');
    const aspectRatio = allowed.includes(options.boxRatio)
      ? options.boxRatio
      : allowed.includes('16:9')
        ? '16:9'
        : (allowed[0] ?? '1:1');
    return {
      generationModelId: requestId,
      resolution: record.defaultResolution,
      aspectRatio,
      imageQuality: record.defaultQuality as ImageQuality | undefined,
    };
  }
  if (type === 'video') {
    const record = getVideoModelCapabilities(requestId);
    return {
      generationModelId: model.id,
      aspectRatio: record.defaultRatio,
      videoDuration: record.defaultDuration,
      videoResolution: record.defaultResolution,
      videoGenerateAudio: record.defaultAudio,
      videoGenerateAudioExplicit: false,
      videoModerationStrategy: 'default',
    };
  }
  return { generationModelId: model.id };
}

export const ratioLabel = (ratio: string): string => (ratio === 'auto' ? '自适应' : ratio);

export function imageSizeLabel(options: EffectiveOptions): string {
  return [ratioLabel(options.ratio), options.imageQualityLabel, options.imageResolution]
    .filter((part): part is string => !!part)
    .join(' · ');
}

export interface GlyphSize {
  width: number;
  height: number;
}

const UNREADABLE_GLYPH: GlyphSize = { width: 16, height: 10 };
const MIN_GLYPH_SIDE = 5;

/** A box in the ratio's shape that fits `maxWidth` x `maxHeight`, no side under 5 px. */
export function ratioGlyph(ratio: string, maxWidth: number, maxHeight: number): GlyphSize {
  const [w, h] = ratio.split(':').map(Number);
  if (!(w > 0) || !(h > 0) || !Number.isFinite(w) || !Number.isFinite(h)) return UNREADABLE_GLYPH;
  const scale = Math.min(maxWidth / w, maxHeight / h);
  return {
    width: Math.max(MIN_GLYPH_SIDE, Math.round(w * scale)),
    height: Math.max(MIN_GLYPH_SIDE, Math.round(h * scale)),
  };
}

export const ratioGridColumns = (count: number): number => Math.min(5, Math.max(3, count));

export const VIDEO_MODE_LABELS = { 'first-last-frame': '首尾帧', 'omni-reference': '多参' } as const;

/** The video control's summary; its title is the same text. */
export function videoSummary(options: EffectiveOptions): string {
  return [
    VIDEO_MODE_LABELS[options.videoMode],
    options.ratio,
    options.videoResolution,
    `${options.videoDuration}s`,
    ...(options.videoGenerateAudio ? ['音频'] : []),
    ...(options.videoModeration === 'skip' ? ['Skip'] : []),
  ].join(' · ');
}

/** Splits at ASCII or full-width commas, trimmed, blanks dropped, each entry once. */
export function splitTagList(text: string | undefined): string[] {
  const entries: string[] = [];
  for (const part of (text ?? '').split(/[,，]/)) {
    const entry = part.trim();
    if (entry && !entries.includes(entry)) entries.push(entry);
  }
  return entries;
}

export const joinTagList = (entries: readonly string[]): string => entries.join(', ');

/** A chosen entry is removed, another appended at the end. */
export function toggleTag(entries: readonly string[], entry: string): string[] {
  return entries.includes(entry) ? entries.filter((chosen) => chosen !== entry) : [...entries, entry];
}

/** Appends a typed entry unless it is blank or already chosen; undefined when nothing changes. */
export function addCustomTag(entries: readonly string[], typed: string): string[] | undefined {
  const entry = typed.trim();
  return entry && !entries.includes(entry) ? [...entries, entry] : undefined;
}

/** The built-in chips, then the chosen entries that are not among them, each once. */
export function tagChips(builtIn: readonly string[], chosen: readonly string[]): string[] {
  return [...new Set([...builtIn, ...chosen])];
}

export function tagButtonLabel(entries: readonly string[], emptyLabel: string): string {
  if (entries.length === 0) return emptyLabel;
  return entries.length === 1 ? entries[0] : `${entries[0]} +${entries.length - 1}`;
}

export const CONTINUE_AT = { min: 1, max: 600, fallback: 30 } as const;

/** The field's text as stored seconds: a number clamped to 1..600 (empty reads as 0), else 30. */
export function continueAtFromInput(raw: string): number {
  const value = Number(raw);
  if (Number.isNaN(value)) return CONTINUE_AT.fallback;
  return Math.min(CONTINUE_AT.max, Math.max(CONTINUE_AT.min, value));
}

export const continueAtShown = (stored: number | undefined): number =>
  Math.max(CONTINUE_AT.min, stored || CONTINUE_AT.fallback);

export type GenerateButtonState = 'processing' | 'attention' | 'idle';

export function generateButtonState(busy: boolean, generationStatus: string | undefined): GenerateButtonState {
  if (busy) return 'processing';
  return generationStatus === 'attention' ? 'attention' : 'idle';
}
