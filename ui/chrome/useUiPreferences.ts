// The interface preferences as root state: read once at mount, written through on every change.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import {
  appPreferencesChanged,
  defaultUiPreferences,
  deriveUiSizes,
  loadUiPreferences,
  writeUiAppPreferences,
  writeUiPreferences,
  type UiPreferences,
} from './uiPreferences';

export function useUiPreferences() {
  const [uiPreferences, setUiPreferences] = useState<UiPreferences>(loadUiPreferences);
  const written = useRef<UiPreferences | null>(null);

  useEffect(() => {
    writeUiPreferences(uiPreferences);
    if (appPreferencesChanged(written.current, uiPreferences)) writeUiAppPreferences(uiPreferences);
    written.current = uiPreferences;
  }, [uiPreferences]);

  const updateUiPreferences = useCallback(
    (patch: Partial<UiPreferences>) => setUiPreferences((current) => ({ ...current, ...patch })),
    [],
  );
  const resetUiPreferences = useCallback(() => setUiPreferences(defaultUiPreferences()), []);

  const devicePixelRatio = typeof window === 'undefined' ? undefined : window.devicePixelRatio;
  const uiSizes = useMemo(() => deriveUiSizes(uiPreferences, devicePixelRatio), [uiPreferences, devicePixelRatio]);

  return { uiPreferences, uiSizes, updateUiPreferences, resetUiPreferences };
}
