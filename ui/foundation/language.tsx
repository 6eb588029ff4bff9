import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from 'react';
import { LOG_CATEGORIES } from './logCategories';
import { loadAppPreferences, saveAppPreferences, type Language } from './preferences';
import { logWarn } from './runtimeLog';
import { createTranslator, normalizeLanguage, type Translate } from './translate';

export interface LanguageContextValue {
  lang: Language;
  setLang: (lang: Language) => void;
  t: Translate;
}

const outsideProvider: LanguageContextValue = {
  lang: 'zh',
  setLang: () => {},
  t: ((key: string) => key) as Translate,
};

const LanguageContext = createContext<LanguageContextValue>(outsideProvider);

export function LanguageProvider({ children }: { children?: ReactNode }) {
  const [lang, setLangState] = useState<Language>(() => normalizeLanguage(loadAppPreferences().language));
  const setLang = useCallback((next: Language) => {
    const language = normalizeLanguage(next);
    setLangState(language);
    try {
      saveAppPreferences({ language });
    } catch (error) {
      logWarn(LOG_CATEGORIES.general, 'Failed to save the interface language', error);
    }
  }, []);
  const t = useMemo(() => createTranslator(lang), [lang]);
  const value = useMemo(() => ({ lang, setLang, t }), [lang, setLang, t]);
  return <LanguageContext.Provider value={value}>{children}</LanguageContext.Provider>;
}

export function useLanguage(): LanguageContextValue {
  return useContext(LanguageContext);
}
