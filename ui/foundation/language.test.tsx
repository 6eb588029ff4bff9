import { act, cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { LanguageProvider, useLanguage } from './language';
import { LanguageSelect } from './LanguageSelect';
import { resetPreferencesKeyForTests } from './preferences';
import { resetLegacyMigrationForTests } from './storage';

function Probe() {
  const { t, lang } = useLanguage();
  return (
    <p data-testid="probe">
      {lang}:{t('untitledProject')}
    </p>
  );
}

function Harness() {
  return (
    <LanguageProvider>
      <Probe />
      <SelectHolder />
    </LanguageProvider>
  );
}

function SelectHolder() {
  const [open, setOpen] = useState(false);
  return <LanguageSelect isOpen={open} onOpenChange={setOpen} />;
}

beforeEach(() => {
  localStorage.clear();
  resetLegacyMigrationForTests();
  resetPreferencesKeyForTests();
});
afterEach(cleanup);

describe('language', () => {
  it('starts in Chinese, switches every text at once and saves the choice', () => {
    render(<Harness />);
    expect(screen.getByTestId('probe').textContent).toBe('zh:未命名项目');
    fireEvent.click(screen.getByTitle('界面语言'));
    fireEvent.click(screen.getByRole('option', { name: 'English' }));
    expect(screen.getByTestId('probe').textContent).toBe('en:Untitled Project');
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(localStorage.getItem('zelk_ai_studio_lang')).toBe('en');
    expect(JSON.parse(localStorage.getItem('zelk_ai_studio_ui_preferences')!).language).toBe('en');
    cleanup();
    render(<Harness />);
    expect(screen.getByTestId('probe').textContent).toBe('en:Untitled Project');
  });

  it.each([
    ['an empty', '{"language":""}'],
    ['an unknown', '{"language":"fr"}'],
  ])('starts in Chinese with %s stored language', (_name, record) => {
    localStorage.setItem('zelk_ai_studio_ui_preferences', record);
    render(<Harness />);
    expect(screen.getByTestId('probe').textContent).toBe('zh:未命名项目');
  });

  it('closes the popup on a press outside it', () => {
    render(<Harness />);
    fireEvent.click(screen.getByTitle('界面语言'));
    expect(screen.getByRole('listbox')).toBeTruthy();
    fireEvent.mouseDown(screen.getByTestId('probe'));
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  it('outside a provider gives Chinese, the key itself and a no-op setLang', () => {
    const { result } = renderHook(() => useLanguage());
    expect(result.current.lang).toBe('zh');
    expect(result.current.t('untitledProject')).toBe('untitledProject');
    act(() => result.current.setLang('en'));
    expect(result.current.lang).toBe('zh');
  });
});
