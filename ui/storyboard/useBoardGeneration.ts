// "生成": one request at a time; the picture lands on the board that was active when it started.
// A picture whose board or editor is gone is dropped with a log entry naming its address.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { ModelDefinition } from '../ai/catalog';
import { LOG_CATEGORIES } from '../foundation/logCategories';
import { logWarn } from '../foundation/runtimeLog';
import {
  assembleGenerationPrompt,
  boardMarkerNames,
  currentImageModel,
  generatedSlotName,
  generationFailureText,
  GENERATION_MESSAGES,
  placeGeneratedImage,
  requestBoardImage,
  type GenerationServices,
} from './boardGeneration';
import { promptReferenceLayers } from './references';
import type { ReferenceState } from './useSlotsAndReferences';
import type { StoryState } from './useStoryPanel';
import type { CanvasSize, StoryboardBoard } from '../canvas/records/storyboard';

export interface BoardGenerationDeps {
  services: GenerationServices;
  models: readonly ModelDefinition[];
  size: CanvasSize;
  boardsRef: { readonly current: StoryboardBoard[] };
  activeIdRef: { readonly current: string };
  storyRef: { readonly current: StoryState };
  referencesRef: { readonly current: ReferenceState };
  /** Applies the placement; answers false when the board is gone. */
  placeOnBoards(update: (boards: StoryboardBoard[]) => StoryboardBoard[] | null): boolean;
  showToast?: (message: string) => void;
}

export function useBoardGeneration(deps: BoardGenerationDeps) {
  const [status, setStatus] = useState<'idle' | 'pending'>('idle');
  const running = useRef(false);
  const open = useRef(true);
  const latest = useRef(deps);
  useEffect(() => {
    latest.current = deps;
  });
  useEffect(() => {
    open.current = true;
    return () => {
      open.current = false;
    };
  }, []);

  const generate = useCallback(async () => {
    if (running.current) return;
    const { services, models, size, boardsRef, activeIdRef, storyRef, referencesRef } = latest.current;
    const story = storyRef.current;
    const references = referencesRef.current;
    const boardId = activeIdRef.current;
    const prompt = assembleGenerationPrompt({
      storyText: story.storyText,
      choices: story.choices,
      referenceNames: promptReferenceLayers(references.layers, references.promptReferenceIds).map((l) => l.name),
      markerNames: boardMarkerNames(boardsRef.current.find((board) => board.id === boardId)),
      generationPrompt: story.generationPrompt,
    });
    running.current = true;
    setStatus('pending');
    try {
      const url = await requestBoardImage(services, currentImageModel(models, story.generationModelId), prompt, size);
      const now = latest.current;
      const name = generatedSlotName(now.storyRef.current.extractedAssets, now.referencesRef.current.layers);
      const placed = open.current && now.placeOnBoards((boards) => placeGeneratedImage(boards, boardId, url, name));
      if (!placed) {
        logWarn(LOG_CATEGORIES.general, GENERATION_MESSAGES.logDropped, { url, boardId });
        if (open.current) now.showToast?.(GENERATION_MESSAGES.boardGone);
        return;
      }
      now.showToast?.(GENERATION_MESSAGES.placed);
    } catch (error) {
      console.error(GENERATION_MESSAGES.consoleFailed, error);
      if (open.current) latest.current.showToast?.(generationFailureText(error));
    } finally {
      running.current = false;
      if (open.current) setStatus('idle');
    }
  }, []);

  return { status, generate };
}
