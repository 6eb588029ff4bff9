// The dictionary lookup, apart from React so every rule of it can be tested as a plain function.
import { dictionaries, type DictionaryKey, type ListKey } from './dictionaries';
import type { Language } from './preferences';

export interface Translate {
  (key: ListKey): readonly string[];
  (key: DictionaryKey | (string & {})): string;
}

/** A stored language other than "zh" or "en" (an empty one included) starts the interface in Chinese. */
export function normalizeLanguage(value: unknown): Language {
  return value === 'en' ? 'en' : 'zh';
}

/** The entry of the language's dictionary; the key itself when missing or empty. List keys give lists. */
export function createTranslator(lang: Language): Translate {
  const dictionary = dictionaries[lang] as Readonly<Record<string, string | readonly string[]>>;
  const lookup = (key: string): string | readonly string[] => {
    const value = Object.prototype.hasOwnProperty.call(dictionary, key) ? dictionary[key] : undefined;
    if (Array.isArray(value)) return value;
    return typeof value === 'string' && value !== '' ? value : key;
  };
  return lookup as Translate;
}

/** Inline bilingual text of a component that keeps its words outside the dictionaries. */
export function pickInline(lang: Language, chinese: string, english: string): string {
  return lang === 'zh' ? chinese : english;
}
