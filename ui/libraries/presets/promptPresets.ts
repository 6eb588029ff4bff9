// Prompt presets as local storage keeps them: one list per account namespace, shared by every node
// and project. The defaults are built once, in the language of that moment, and then stored.
import { timestampId } from '../../foundation/ids';
import { readScopedStorage, safeSetItem, scopedStorageKey } from '../../foundation/storage';
import { SCOPED_KEYS } from '../../foundation/storageKeys';
import type { Translate } from '../../foundation/translate';

// a type alias, so a preset is also a plain JSON object where cards take one
export type PromptPreset = {
  id: string;
  name: string;
  content: string;
};

const DEFAULT_PRESET_KEYS = [
  { id: 'expand', name: 'presetExpand', content: 'presetExpandContent' },
  { id: 'extract', name: 'presetExtract', content: 'presetExtractContent' },
  { id: 'storyboard', name: 'presetStoryboard', content: 'presetStoryboardContent' },
  { id: 'rewrite', name: 'presetRewrite', content: 'presetRewriteContent' },
  { id: 'summarize', name: 'presetSummary', content: 'presetSummaryContent' },
] as const;

const PRESET_ID_SUFFIX_LENGTH = 4;

export function defaultPromptPresets(t: Translate): PromptPreset[] {
  return DEFAULT_PRESET_KEYS.map((keys) => ({ id: keys.id, name: t(keys.name), content: t(keys.content) }));
}

const isPreset = (value: unknown): value is PromptPreset => {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return false;
  const entry = value as Record<string, unknown>;
  return typeof entry.id === 'string' && typeof entry.name === 'string' && typeof entry.content === 'string';
};

/**
 * The stored list: its well-formed entries in order, the first of each id kept (an empty list stays
 * empty); the defaults when nothing readable is stored.
 */
export function parseStoredPromptPresets(raw: string | null, t: Translate): PromptPreset[] {
  let parsed: unknown;
  try {
    parsed = raw === null ? null : JSON.parse(raw);
  } catch {
    parsed = null;
  }
  if (!Array.isArray(parsed)) return defaultPromptPresets(t);
  const seen = new Set<string>();
  const presets: PromptPreset[] = [];
  for (const entry of parsed) {
    if (!isPreset(entry) || seen.has(entry.id)) continue;
    seen.add(entry.id);
    presets.push({ id: entry.id, name: entry.name, content: entry.content });
  }
  return presets;
}

export const readStoredPromptPresets = (t: Translate) =>
  parseStoredPromptPresets(readScopedStorage(SCOPED_KEYS.promptPresets), t);

/** A refused write is ignored: the list stays usable for this run. */
export function writeStoredPromptPresets(presets: readonly PromptPreset[]): void {
  safeSetItem(scopedStorageKey(SCOPED_KEYS.promptPresets), JSON.stringify(presets));
}

export function newPromptPreset(t: Translate): PromptPreset {
  return { id: timestampId('preset_', PRESET_ID_SUFFIX_LENGTH), name: t('customPreset'), content: '' };
}

/** The saved edit: the trimmed name, or the dictionary's custom name when blank; content as typed. */
export function presetWithDrafts(preset: PromptPreset, name: string, content: string, t: Translate): PromptPreset {
  return { ...preset, name: name.trim() || t('customPreset'), content };
}
