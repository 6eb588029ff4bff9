// The card's plain rules: derived sizes, colours, shadows, rating, display name and renaming.
import { displayNodeType, type CanvasNode, type CanvasNodeKind, type NodePatch } from '../canvas/model';
import { isUsableSize } from '../canvas/nodeSize';
import type { CanvasTheme, NodeCardSizeConfig } from './nodeCardProps';
import { ownEntry } from '../foundation/ownEntry';
import type { ResizeCorner } from '../canvas/pointerRules';

export interface CardSizes {
  promptFontSize: number;
  buttonFontSize: number;
  chipBorderRadius: number;
  width: number;
  height: number;
}

/** Sizes the card derives from the interface sizes, for a node of the given display type. */
export function cardSizes(config: NodeCardSizeConfig, node: CanvasNode): CardSizes {
  const defaultHeight = displayNodeType(node.type) === 'audio' ? config.audioHeight : config.nodeHeight;
  return {
    promptFontSize: Math.max(11, config.promptFontSize - 1),
    buttonFontSize: Math.max(11, config.promptBtnFontSize),
    chipBorderRadius: Math.max(6, Math.round(config.nodeBorderRadius * 0.65)),
    width: isUsableSize(node.width) ? node.width : config.nodeWidth,
    height: isUsableSize(node.height) ? node.height : defaultHeight,
  };
}

/** The card colour a card starts with, and returns to on a theme change. */
export const defaultCardColor = (theme: CanvasTheme): string => (theme === 'light' ? '#ffffff' : '#1c1c1c');

const TYPE_LABELS: Readonly<Record<CanvasNodeKind, string>> = {
  image: '图片节点',
  video: '视频节点',
  audio: '音频节点',
  doodle: '涂鸦节点',
  '3d': '3D 节点',
  text: '文本节点',
};
const DOODLE_DEFAULT_NAMES = new Set(['图片节点', 'Image']);

/**
 * The name a card shows. `mediaFileName` is the file name read from the media reference, when
 * there is one; a node without one falls back to its own type's label.
 */
export function nodeDisplayName(node: CanvasNode, isDoodle: boolean, mediaFileName?: string): string {
  const name = node.name?.trim() ? node.name : undefined;
  if (isDoodle && name !== undefined && DOODLE_DEFAULT_NAMES.has(name)) return TYPE_LABELS.doodle;
  if (name !== undefined) return name;
  if (mediaFileName) return mediaFileName;
  return ownEntry(TYPE_LABELS, isDoodle ? 'doodle' : displayNodeType(node.type)) ?? TYPE_LABELS.text;
}

/** Writes the trimmed name, or removes it when blank. */
export function renamePatch(text: string): NodePatch {
  const name = text.trim();
  return { name: name || undefined };
}

export const RATING_COLORS = ['#ef4444', '#f97316', '#eab308', '#3b82f6', '#a855f7'] as const;
export const MAX_RATING = 5;

/** Whole stars 0..5; anything that is not a number counts as 0. */
export function clampRating(rating: unknown): number {
  if (typeof rating !== 'number' || !Number.isFinite(rating)) return 0;
  return Math.min(MAX_RATING, Math.max(0, Math.floor(rating)));
}

const SHADOWS = {
  text: { light: '0 8px 22px rgba(0,0,0,0.08)', dark: '0 10px 26px rgba(0,0,0,0.28)' },
  audio: { light: '0 10px 24px rgba(0,0,0,0.08)', dark: '0 12px 28px rgba(0,0,0,0.26)' },
  other: { light: '0 12px 28px rgba(0,0,0,0.12)', dark: '0 16px 32px rgba(0,0,0,0.32)' },
  selected: { light: '0 14px 32px rgba(0,0,0,0.15)', dark: '0 18px 38px rgba(0,0,0,0.38)' },
} as const;

export function cardShadow(type: string, theme: CanvasTheme, isSelected: boolean, rating: number): string {
  const family = isSelected ? 'selected' : type === 'text' ? 'text' : type === 'audio' ? 'audio' : 'other';
  const base = SHADOWS[family][theme];
  if (rating < 1) return base;
  const color = RATING_COLORS[rating - 1];
  return `${base}, 0 0 0 2px ${color}, 0 0 18px ${color}66`;
}

/** The node came from a generation, so a failed preview is not an import's failure. */
export const isGeneratedNode = (node: CanvasNode): boolean =>
  !!(node.generationStatus || node.generationModelId || node.generationRequestModelId || node.generationRequestId);

export const isNodeBusy = (node: CanvasNode, submitting = false): boolean =>
  submitting || node.generationStatus === 'pending' || node.generationStatus === 'processing';

const THINK_TAG = /<think\b/i;

/**
 * True when a card has generation work to do though nobody touches it: a job to watch or resume,
 * a reply to clean, or a type whose plan writes to the node (video frames, audio tracks).
 */
export function hasGenerationWork(node: CanvasNode): boolean {
  const type = displayNodeType(node.type);
  if (type === 'video' || type === 'audio' || node.mediaTask !== undefined) return true;
  if (node.generationStatus !== undefined && node.generationStatus !== 'idle' && node.generationStatus !== 'success')
    return true;
  if (node.generationRequestId || node.generationError) return true;
  return type === 'text' && THINK_TAG.test(node.content ?? '');
}

/** A pointer this close to two edges of a text node marks their corner. */
export const RESIZE_CORNER_MARGIN = 20;

/** The corner a pointer at (x, y) inside a box of the given size is near, if any. */
export function resizeCornerAt(x: number, y: number, width: number, height: number): ResizeCorner | null {
  const vertical = y <= RESIZE_CORNER_MARGIN ? 'top' : y >= height - RESIZE_CORNER_MARGIN ? 'bottom' : null;
  const horizontal = x <= RESIZE_CORNER_MARGIN ? 'left' : x >= width - RESIZE_CORNER_MARGIN ? 'right' : null;
  return vertical && horizontal ? `${vertical}-${horizontal}` : null;
}
