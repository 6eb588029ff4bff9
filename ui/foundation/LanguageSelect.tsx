import { Globe } from 'lucide-react';
import { useEffect, useRef } from 'react';
import { useLanguage } from './language';
import type { Language } from './preferences';
import { TEST_IDS } from './testIds';
import { useDismissOnEscape } from './useDismissOnEscape';

const LANGUAGES: ReadonlyArray<{ value: Language; label: string }> = [
  { value: 'zh', label: '中文' },
  { value: 'en', label: 'English' },
];

export function LanguageSelect({ isOpen, onOpenChange }: { isOpen: boolean; onOpenChange: (open: boolean) => void }) {
  const { lang, setLang, t } = useLanguage();
  const rootRef = useRef<HTMLDivElement>(null);
  useDismissOnEscape(() => onOpenChange(false), isOpen);

  useEffect(() => {
    if (!isOpen) return;
    const closeOnOutsidePress = (event: MouseEvent) => {
      if (!rootRef.current?.contains(event.target as Node)) onOpenChange(false);
    };
    document.addEventListener('mousedown', closeOnOutsidePress);
    return () => document.removeEventListener('mousedown', closeOnOutsidePress);
  }, [isOpen, onOpenChange]);

  const currentLabel = LANGUAGES.find((entry) => entry.value === lang)?.label ?? t('chinese');

  return (
    <div ref={rootRef} className="relative" data-testid={TEST_IDS.languageSelect}>
      <button
        type="button"
        title={t('interfaceLang')}
        aria-haspopup="listbox"
        aria-expanded={isOpen}
        onClick={() => onOpenChange(!isOpen)}
        className="flex items-center gap-1.5 rounded-lg px-2 py-1 text-xs text-neutral-300 hover:bg-white/10"
      >
        <Globe size={14} aria-hidden />
        <span>{currentLabel}</span>
      </button>
      {isOpen && (
        <ul
          role="listbox"
          aria-label={t('interfaceLang')}
          className="absolute right-0 z-10 mt-1 min-w-28 rounded-lg border border-white/10 bg-neutral-900 py-1 shadow-lg"
        >
          {LANGUAGES.map((entry) => (
            <li key={entry.value}>
              <button
                type="button"
                role="option"
                aria-selected={entry.value === lang}
                data-testid={TEST_IDS.languageSelectOption}
                data-value={entry.value}
                onClick={() => {
                  setLang(entry.value);
                  onOpenChange(false);
                }}
                className={`block w-full px-3 py-1.5 text-left text-xs ${
                  entry.value === lang ? 'bg-white/10 text-white' : 'text-neutral-300 hover:bg-white/5'
                }`}
              >
                {entry.label}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
