// The editor's one request to an image service: the prompt it assembles, the model it uses, the
// request under one operation id (a lost or task-form answer is recovered by that id, never paid
// twice), and where the picture lands.
import { imageModelCatalog, type ModelDefinition } from '../ai/catalog';
import { resolveModelConnection, type ModelConnection } from '../ai/connection';
import { generateImages, IMAGE_TEXTS } from '../ai/image';
import { recoverImageRequest, resumeRelayImageTask } from '../ai/imageRecovery';
import { createMediaOperationId, MediaTaskStillProcessingError } from '../ai/mediaTask';
import type { ImageGenerationResult } from '../ai/readers/results';
import { now } from '../foundation/clock';
import { nextAssetLayerName, RESULT_SLOT_NAME, selectedStoryAsset, UNNAMED_MARKER_NAME } from './slots';
import type { StoryChoices } from './storyAnalysis';
import { normalizeImageSlots } from './storyboardDocument';
import type {
  CanvasSize,
  ExtractedStoryAsset,
  StoryboardBoard,
  StoryboardReferenceLayer,
} from '../canvas/records/storyboard';

export const GENERATION_MESSAGES = {
  placed: '生成结果已放入当前画板第一层',
  failed: (message: string) => `生成失败：${message}`,
  failedWithoutMessage: '生成失败，请检查模型和 API 设置',
  consoleFailed: 'Doodle image generation failed:',
  boardGone: '生成结果未放入：原画板已删除',
  logDropped: 'Storyboard image dropped: its board or the editor is gone',
} as const;

/** The image clients the editor uses; the defaults are the program's own. */
export interface GenerationServices {
  resolveModelConnection(model: ModelDefinition): ModelConnection;
  generateImages: typeof generateImages;
  recoverImageRequest(requestModel: string, operationId: string): Promise<ImageGenerationResult>;
  resumeRelayImageTask(
    apiBase: string,
    apiKey: string,
    requestModel: string,
    taskId: string,
  ): Promise<ImageGenerationResult>;
  createOperationId(): string;
}

export const defaultGenerationServices: GenerationServices = {
  resolveModelConnection,
  generateImages,
  recoverImageRequest: (requestModel, operationId) => recoverImageRequest(requestModel, operationId),
  resumeRelayImageTask: (apiBase, apiKey, requestModel, taskId) =>
    resumeRelayImageTask(apiBase, apiKey, requestModel, taskId),
  createOperationId: createMediaOperationId,
};

/** The offered image model named by id or display name, else the first offered, else the first built-in. */
export function currentImageModel(models: readonly ModelDefinition[], generationModelId: string): ModelDefinition {
  const images = models.filter((model) => model.category === 'image');
  return (
    images.find((model) => model.id === generationModelId || model.name === generationModelId) ??
    images[0] ??
    imageModelCatalog[0]
  );
}

/** Names of the board's shown marker slots that came from a reference. */
export function boardMarkerNames(board: StoryboardBoard | undefined): string[] {
  if (!board) return [];
  return normalizeImageSlots(board.imageSlots)
    .filter((slot) => slot.visible !== false && slot.sourceReferenceId)
    .map((slot) => slot.name || UNNAMED_MARKER_NAME);
}

export interface PromptParts {
  storyText: string;
  choices: StoryChoices;
  referenceNames: readonly string[];
  markerNames: readonly string[];
  generationPrompt: string;
}

/** The style, camera and shot lines are always there, so the prompt is never empty. */
export function assembleGenerationPrompt(parts: PromptParts): string {
  const story = parts.storyText.trim();
  return [
    story ? `剧情：${story}` : '',
    `风格：${parts.choices.style}`,
    `电影机：${parts.choices.camera}`,
    `镜头：${parts.choices.shot}`,
    parts.referenceNames.length > 0 ? `引用角色：${parts.referenceNames.join('，')}` : '',
    parts.markerNames.length > 0 ? `画板标记参考：${parts.markerNames.join('，')}` : '',
    parts.generationPrompt.trim(),
  ]
    .filter(Boolean)
    .join('\n')
    .trim();
}

export const requestSize = (size: CanvasSize) => `${size.w}x${size.h}`;

/**
 * One picture for the prompt under a fresh operation id. An answer that leaves the job running
 * (task form, lost answer) is recovered: by that id on the cloud, by its task id on an own relay.
 */
export async function requestBoardImage(
  services: GenerationServices,
  model: ModelDefinition,
  prompt: string,
  size: CanvasSize,
): Promise<string> {
  const connection = services.resolveModelConnection(model);
  const { apiBase, apiKey, requestModelId } = connection;
  const operationId = services.createOperationId();
  let submittedTask: string | undefined;
  let result: ImageGenerationResult;
  try {
    result = await services.generateImages(apiBase, apiKey, requestModelId, prompt, requestSize(size), 1, {
      operationId,
      onTaskSubmitted: (taskId) => {
        submittedTask = taskId;
      },
    });
  } catch (error) {
    if (!(error instanceof MediaTaskStillProcessingError)) throw error;
    if (!connection.usesCustomRelay) {
      result = await services.recoverImageRequest(requestModelId, operationId);
    } else {
      const taskId = error.taskId ?? submittedTask;
      if (!taskId) throw error;
      result = await services.resumeRelayImageTask(apiBase, apiKey, requestModelId, taskId);
    }
  }
  const url = result.urls[0];
  if (!url) throw new Error(IMAGE_TEXTS.noImages);
  return url;
}

/** The toast of a failed generation. */
export function generationFailureText(error: unknown): string {
  const message = error instanceof Error ? error.message : undefined;
  return message ? GENERATION_MESSAGES.failed(message) : GENERATION_MESSAGES.failedWithoutMessage;
}

/** Named after the selected story asset, numbered among the reference layers (not the slots). */
export function generatedSlotName(
  assets: readonly ExtractedStoryAsset[],
  layers: readonly StoryboardReferenceLayer[],
): string {
  const asset = selectedStoryAsset(assets);
  return asset ? nextAssetLayerName(asset.name, layers) : RESULT_SLOT_NAME;
}

/** Slot 0 of the board takes the picture (its id kept) and shows; null when the board is gone. */
export function placeGeneratedImage(
  boards: readonly StoryboardBoard[],
  boardId: string,
  url: string,
  name: string = RESULT_SLOT_NAME,
): StoryboardBoard[] | null {
  if (!boards.some((board) => board.id === boardId)) return null;
  return boards.map((board) => {
    if (board.id !== boardId) return board;
    const slots = normalizeImageSlots(board.imageSlots);
    slots[0] = { id: slots[0].id, kind: 'result', name, dataUrl: url, opacity: 1, visible: true };
    return { ...board, imageSlots: slots, activeImageSlotId: slots[0].id, updatedAt: now() };
  });
}
