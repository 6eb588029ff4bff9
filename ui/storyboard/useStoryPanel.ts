// The story panel's state: the story, its segments, asset drafts and shot rows, the style, camera
// and shot choices, and the generation prompt and model. Editor state only; saving writes it.
import { useCallback, useRef, useState } from 'react';
import {
  CUSTOM_CHOICE,
  estimateSegmentDuration,
  extractStoryAssets,
  generateShotList,
  OPENING_STORY_CHOICES,
  shotListPrompt,
  shotPrompt,
  splitStorySegments,
  STORY_CHOICES,
  STORY_MESSAGES,
  type StoryChoiceKey,
  type StoryChoices,
} from './storyAnalysis';
import { readStoryFile } from './storyFiles';
import type {
  ExtractedStoryAsset,
  OpenedStoryboard,
  StoryboardRow,
  StoryMode,
  StorySegment,
} from '../canvas/records/storyboard';

export interface StoryState {
  storyText: string;
  storyMode: StoryMode;
  storySegments: StorySegment[];
  selectedSegmentId: string | null;
  extractedAssets: ExtractedStoryAsset[];
  storyboardRows: StoryboardRow[];
  generationPrompt: string;
  generationModelId: string;
  choices: StoryChoices;
}

export function openStoryState(opened: OpenedStoryboard): StoryState {
  return {
    storyText: opened.storyText,
    storyMode: opened.storyMode,
    storySegments: opened.storySegments,
    selectedSegmentId: opened.storySegments[0]?.id ?? null,
    extractedAssets: opened.extractedAssets,
    storyboardRows: opened.storyboardRows,
    generationPrompt: opened.generationPrompt,
    generationModelId: opened.generationModelId,
    choices: { ...OPENING_STORY_CHOICES },
  };
}

const selectedSegment = (state: StoryState) =>
  state.storySegments.find((segment) => segment.id === state.selectedSegmentId) ?? null;

export function useStoryPanel(
  opened: OpenedStoryboard,
  ask: (title: string, value: string) => Promise<string | null>,
  showToast?: (message: string) => void,
) {
  const [story, setStory] = useState(() => openStoryState(opened));
  const storyRef = useRef(story);
  const change = useCallback((update: (state: StoryState) => StoryState) => {
    storyRef.current = update(storyRef.current);
    setStory(storyRef.current);
  }, []);
  const toast = (message: string) => showToast?.(message);

  const actions = {
    setStoryText: (storyText: string) => change((state) => ({ ...state, storyText })),
    setStoryMode: (storyMode: StoryMode) => change((state) => ({ ...state, storyMode })),
    setGenerationPrompt: (generationPrompt: string) => change((state) => ({ ...state, generationPrompt })),
    setGenerationModelId: (generationModelId: string) => change((state) => ({ ...state, generationModelId })),
    uploadStoryFile: async (file: File) => {
      try {
        const text = await readStoryFile(file);
        if (text !== null) change((state) => ({ ...state, storyText: text }));
      } catch (error) {
        console.error(STORY_MESSAGES.uploadFailed, error);
      }
    },
    splitStorySegments: () => {
      const segments = splitStorySegments(storyRef.current.storyText, storyRef.current.storyMode);
      if (!segments) return toast(STORY_MESSAGES.emptyStory);
      change((state) => ({ ...state, storySegments: segments, selectedSegmentId: segments[0]?.id ?? null }));
      toast(STORY_MESSAGES.split(segments.length));
    },
    selectSegment: (id: string) => change((state) => ({ ...state, selectedSegmentId: id })),
    updateSegmentContent: (id: string, content: string) =>
      change((state) => ({
        ...state,
        storySegments: state.storySegments.map((segment) =>
          segment.id === id ? { ...segment, content, durationSec: estimateSegmentDuration(content) } : segment,
        ),
      })),
    extractStoryAssets: () => {
      const source = selectedSegment(storyRef.current)?.content || storyRef.current.storyText;
      const assets = extractStoryAssets(source);
      if (!assets) return toast(STORY_MESSAGES.emptySource);
      change((state) => ({ ...state, extractedAssets: assets }));
      toast(STORY_MESSAGES.extracted(assets.length));
    },
    selectStoryAsset: (id: string) =>
      change((state) => ({
        ...state,
        extractedAssets: state.extractedAssets.map((asset) => ({ ...asset, selected: asset.id === id })),
      })),
    sendAssetPrompt: (asset: ExtractedStoryAsset) => {
      change((state) => ({ ...state, generationPrompt: asset.prompt }));
      toast(STORY_MESSAGES.assetSent(asset.name));
    },
    generateShotList: () => {
      const state = storyRef.current;
      const segment = selectedSegment(state) ?? state.storySegments[0] ?? null;
      const rows = generateShotList(segment?.content || state.storyText, segment?.durationSec);
      if (!rows) return toast(STORY_MESSAGES.emptySegment);
      change((current) => ({ ...current, storyboardRows: rows, generationPrompt: shotListPrompt(rows) }));
      toast(STORY_MESSAGES.shots(rows.length));
    },
    sendShotPrompt: (row: StoryboardRow) => change((state) => ({ ...state, generationPrompt: shotPrompt(row) })),
    setStoryChoice: async (key: StoryChoiceKey, value: string) => {
      if (value !== CUSTOM_CHOICE) {
        change((state) => ({ ...state, choices: { ...state.choices, [key]: value } }));
        return;
      }
      const { label } = STORY_CHOICES[key];
      const answer = await ask(`自定义${label}`, storyRef.current.choices[key]);
      if (answer !== null) change((state) => ({ ...state, choices: { ...state.choices, [key]: answer } }));
    },
  };
  return { story, storyRef, actions };
}
