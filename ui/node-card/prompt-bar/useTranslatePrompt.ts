// The card's translate action: asks a text model for the prompt's texts and writes the answer only
// into the prompt it was asked for, in the project it was asked in.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { ModelDefinition } from '../../ai/catalog';
import { resolveModelConnection } from '../../ai/connection';
import { chatCompletion } from '../../ai/text';
import type { CanvasNode, PromptSegment } from '../../canvas/model';
import {
  requestPromptTranslation,
  translationErrorText,
  translationItems,
  translationModel,
  TRANSLATION_TEXTS,
  type ChatCall,
} from './translatePrompt';

const chatOverConnection: ChatCall = (model, messages) => {
  const connection = resolveModelConnection(model);
  return chatCompletion(connection.apiBase, connection.apiKey, connection.requestModelId, messages);
};

export interface TranslatePromptOptions {
  node: CanvasNode;
  chosenModel: ModelDefinition | undefined;
  models: readonly ModelDefinition[];
  currentProjectId: string;
  /** The prompt as it stands now: the editor's segments, else the effective ones. */
  readSegments: () => PromptSegment[];
  writeSegments: (segments: PromptSegment[]) => void;
  showToast: (message: string) => void;
  chat?: ChatCall;
}

export function useTranslatePrompt({
  node,
  chosenModel,
  models,
  currentProjectId,
  readSegments,
  writeSegments,
  showToast,
  chat = chatOverConnection,
}: TranslatePromptOptions) {
  const [translating, setTranslating] = useState(false);
  const projectRef = useRef(currentProjectId);
  useEffect(() => {
    projectRef.current = currentProjectId;
  }, [currentProjectId]);

  const model = translationModel(node, chosenModel, models);

  const translatePrompt = useCallback(async () => {
    const segments = readSegments();
    if (translationItems(segments).length === 0) return showToast(TRANSLATION_TEXTS.nothingToTranslate);
    if (!model) return showToast(TRANSLATION_TEXTS.noTextModel);
    const project = projectRef.current;
    const asked = JSON.stringify(segments);
    setTranslating(true);
    try {
      const result = await requestPromptTranslation({ segments, model, chat });
      // Words typed while waiting, or another project, win over a late answer.
      if (projectRef.current !== project || JSON.stringify(readSegments()) !== asked) {
        return showToast(TRANSLATION_TEXTS.outdated);
      }
      writeSegments(result.segments);
      showToast(TRANSLATION_TEXTS.done(result.target));
    } catch (error) {
      showToast(translationErrorText(error));
    } finally {
      setTranslating(false);
    }
  }, [readSegments, writeSegments, showToast, model, chat]);

  return { translating, translatePrompt, translationModel: model };
}
