// The root's prompt presets and the preset manager's editing drafts.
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
  const [sharedPresetNameDraft, setSharedPresetNameDraft] = useState('');
  const [sharedPresetContentDraft, setSharedPresetContentDraft] = useState('');
  // the defaults are stored in the language of the first run, so a later switch translates nothing
  useEffect(() => writeStoredPromptPresets(promptPresets), [promptPresets]);

  const tRef = useLatest(t);
  const editingRef = useLatest(editingSharedPresetId);

  const startEditingSharedPreset = useCallback((preset: PromptPreset) => {
    setEditingSharedPresetId(preset.id);
    setSharedPresetNameDraft(preset.name);
    setSharedPresetContentDraft(preset.content);
  }, []);

  const handleCreateSharedPreset = useCallback(() => {
    const preset = newPromptPreset(tRef.current);
    setPromptPresets((presets) => [...presets, preset]);
    startEditingSharedPreset(preset);
  }, [startEditingSharedPreset, tRef]);

  const handleSaveSharedPreset = useCallback(() => {
    const id = editingRef.current;
    if (id === null) return;
    setPromptPresets((presets) =>
      presets.map((preset) =>
        preset.id === id
          ? presetWithDrafts(preset, sharedPresetNameDraft, sharedPresetContentDraft, tRef.current)
          : preset,
      ),
    );
  }, [editingRef, tRef, sharedPresetNameDraft, sharedPresetContentDraft]);

  const handleDeleteSharedPreset = useCallback(
    (id: string) => {
      setPromptPresets((presets) => presets.filter((preset) => preset.id !== id));
      if (editingRef.current !== id) return;
      setEditingSharedPresetId(null);
      setSharedPresetNameDraft('');
      setSharedPresetContentDraft('');
    },
    [editingRef],
  );

  return {
    promptPresets,
    editingSharedPresetId,
    sharedPresetNameDraft,
    sharedPresetContentDraft,
    setSharedPresetNameDraft,
    setSharedPresetContentDraft,
    startEditingSharedPreset,
    handleCreateSharedPreset,
    handleSaveSharedPreset,
    handleDeleteSharedPreset,
  };
}

export type PromptPresetsApi = ReturnType<typeof usePromptPresets>;
