// The root's prompt presets and which one the manager edits (its drafts stay in the manager).
import { useCallback, useEffect, useState } from 'react';
import { useLatest } from '../../foundation/stateRefs';
import type { Translate } from '../../foundation/translate';
import {
  newPromptPreset,
  presetWithDrafts,
  readStoredPromptPresets,
  writeStoredPromptPresets,
  type PromptPreset,
} from './promptPresets';

export function usePromptPresets(t: Translate) {
  const [promptPresets, setPromptPresets] = useState<PromptPreset[]>(() => readStoredPromptPresets(t));
  const [editingSharedPresetId, setEditingSharedPresetId] = useState<string | null>(null);
  // the defaults are stored in the language of the first run, so a later switch translates nothing
  useEffect(() => writeStoredPromptPresets(promptPresets), [promptPresets]);

  const tRef = useLatest(t);
  const editingRef = useLatest(editingSharedPresetId);

  const startEditingSharedPreset = useCallback((preset: PromptPreset) => {
    setEditingSharedPresetId(preset.id);
  }, []);

  const handleCreateSharedPreset = useCallback(() => {
    const preset = newPromptPreset(tRef.current);
    setPromptPresets((presets) => [...presets, preset]);
    startEditingSharedPreset(preset);
  }, [startEditingSharedPreset, tRef]);

  const handleSaveSharedPreset = useCallback(
    (name: string, content: string) => {
      const id = editingRef.current;
      if (id === null) return;
      setPromptPresets((presets) =>
        presets.map((preset) => (preset.id === id ? presetWithDrafts(preset, name, content, tRef.current) : preset)),
      );
    },
    [editingRef, tRef],
  );

  const handleDeleteSharedPreset = useCallback(
    (id: string) => {
      setPromptPresets((presets) => presets.filter((preset) => preset.id !== id));
      if (editingRef.current !== id) return;
      setEditingSharedPresetId(null);
    },
    [editingRef],
  );

  return {
    promptPresets,
    editingSharedPresetId,
    startEditingSharedPreset,
    handleCreateSharedPreset,
    handleSaveSharedPreset,
    handleDeleteSharedPreset,
  };
}

export type PromptPresetsApi = ReturnType<typeof usePromptPresets>;
