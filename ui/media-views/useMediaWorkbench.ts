// The media workbench of one card: its view, tools and operations. Everything it changes leaves
// through the card's callbacks; a result that arrives after the project changed or the card went
// away is dropped.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { CanvasNode, PromptSegment } from '../canvas/model';
import type { GenerationRequestMode } from '../node-card/generation/submitGeneration';
import type { NodeCardProps } from '../node-card/nodeCardProps';
import { promptFieldsPatch } from '../node-card/promptSegments';
import {
  canvasToPngBlob,
  FULL_CROP,
  presetAspectRatio,
  presetCropRect,
  transformImageRaster,
  type CropPresetId,
  type CropRect,
  type RasterOperation,
} from './raster';
import { hasLayerContent, LAYER_TEXTS } from './mediaLayers';
import { useWorkbenchLayers } from './useWorkbenchLayers';
import { composeWorkbenchCanvas } from './workbenchCanvas';
import {
  addStillFrameMarker,
  clipEndForDuration,
  derivedImageName,
  isClipLongEnough,
  MULTI_ANGLE_INSTRUCTION,
  pictureRatio,
  withPromptLine,
  WORKBENCH_TEXTS,
  type PictureSize,
} from './workbenchRules';
import { INITIAL_WORKBENCH_VIEW, type WorkbenchView } from './workbenchView';

export type WorkbenchMode = 'image' | 'video';
export type ImageOperationKey = 'crop' | 'rotate-left' | 'rotate-right' | 'flip-horizontal' | 'flip-vertical';

const OPERATIONS: Record<Exclude<ImageOperationKey, 'crop'>, RasterOperation> = {
  'rotate-left': { type: 'rotate', degrees: -90 },
  'rotate-right': { type: 'rotate', degrees: 90 },
  'flip-horizontal': { type: 'flip', axis: 'horizontal' },
  'flip-vertical': { type: 'flip', axis: 'vertical' },
};
const INITIAL_CROP: CropRect = { x: 0.1, y: 0.1, width: 0.8, height: 0.8 };

export interface MediaWorkbenchOptions {
  node: CanvasNode;
  /** The node's display type. */
  type: string;
  /** The address the card shows; the workbench is open only while there is one. */
  displayAddress: string | null | undefined;
  segments: readonly PromptSegment[];
  getCurrentProjectId: () => string;
  onUpdateNode: NodeCardProps['onUpdateNode'];
  showToast: NodeCardProps['showToast'];
  onDownloadNode: NodeCardProps['onDownloadNode'];
  onCreateDerivedImage?: NodeCardProps['onCreateDerivedImage'];
  onCreateStillFrame?: NodeCardProps['onCreateStillFrame'];
  onCreateVideoClip?: NodeCardProps['onCreateVideoClip'];
  onCommitImageComposite?: NodeCardProps['onCommitImageComposite'];
  requestGeneration: (mode?: GenerationRequestMode, editSource?: string) => Promise<void>;
}

export interface ClipState {
  on: boolean;
  start: number;
  end: number;
  duration: number;
  currentTime: number;
  busy: boolean;
}

const CLOSED_CLIP: ClipState = { on: false, start: 0, end: 0, duration: 0, currentTime: 0, busy: false };

const messageOf = (error: unknown, fallback: string) =>
  error instanceof Error && error.message ? error.message : fallback;

export function useMediaWorkbench(options: MediaWorkbenchOptions) {
  const latest = useRef(options);
  useEffect(() => {
    latest.current = options;
  });
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => void (mounted.current = false);
  }, []);

  const [openFlag, setOpenFlag] = useState(false);
  const [mode, setMode] = useState<WorkbenchMode>('image');
  const [view, setView] = useState<WorkbenchView>(INITIAL_WORKBENCH_VIEW);
  const [naturalSize, setNaturalSize] = useState<PictureSize | null>(null);
  const [toolbarsVisible, setToolbarsVisible] = useState(false);
  const [topBarVisible, setTopBarVisible] = useState(true);
  const [sideBarsVisible, setSideBarsVisible] = useState(true);
  const [infoOpen, setInfoOpen] = useState(false);
  const [editorOpen, setEditorOpen] = useState(false);
  const [cropOn, setCropOn] = useState(false);
  const [cropPreset, setCropPreset] = useState<CropPresetId>('original');
  const [cropRect, setCropRect] = useState<CropRect>(INITIAL_CROP);
  const [busyKey, setBusyKey] = useState<ImageOperationKey | null>(null);
  const [saving, setSaving] = useState(false);
  const [nameEditing, setNameEditing] = useState(false);
  const [clip, setClip] = useState<ClipState>(CLOSED_CLIP);
  const [stillFrameMarkers, setStillFrameMarkers] = useState<number[]>([]);
  const busyRef = useRef<ImageOperationKey | null>(null);
  const clipBusyRef = useRef(false);
  const videoRef = useRef<HTMLVideoElement | null>(null);
  const imgContainerRef = useRef<HTMLDivElement | null>(null);

  const { node, type, displayAddress } = options;
  const isOpen = openFlag && !!displayAddress;
  const isImageNode = type === 'image';

  // a new content is a new video: its clip range and times start over
  const [shownContent, setShownContent] = useState(node.content);
  if (shownContent !== node.content) {
    setShownContent(node.content);
    setClip(CLOSED_CLIP);
  }

  useEffect(() => {
    if (!isOpen) return;
    const body = document.body;
    const previous = body.style.overflow;
    body.style.overflow = 'hidden';
    return () => void (body.style.overflow = previous);
  }, [isOpen]);

  /** True while a result started now may still be applied. */
  const startResultGuard = useCallback(() => {
    const projectId = latest.current.getCurrentProjectId();
    return () => mounted.current && latest.current.getCurrentProjectId() === projectId;
  }, []);

  const resetView = useCallback(() => setView(INITIAL_WORKBENCH_VIEW), []);
  const onStillFrameTaken = useCallback(
    (seconds: number) => setStillFrameMarkers((markers) => addStillFrameMarker(markers, seconds)),
    [],
  );
  const layers = useWorkbenchLayers({
    node,
    isOpen,
    naturalSize,
    imgContainerRef,
    onUpdateNode: options.onUpdateNode,
    showToast: options.showToast,
    startResultGuard,
    resetView,
    videoRef,
    onCreateStillFrame: options.onCreateStillFrame,
    onStillFrameTaken,
  });
  const { commitActiveMediaDrawLayer, clearAllLayers, setDrawMode, captureStillFrame } = layers;

  const open = useCallback((next: WorkbenchMode) => {
    setMode(next);
    setOpenFlag(true);
    setToolbarsVisible(true);
    setTopBarVisible(true);
    setSideBarsVisible(true);
    setEditorOpen(false);
    setInfoOpen(false);
    setCropOn(false);
    setCropRect(INITIAL_CROP);
    setView(INITIAL_WORKBENCH_VIEW);
  }, []);

  /** Closes at once; the close buttons go through `closeMediaWorkbench`, which commits first. */
  const close = useCallback(() => {
    setCropOn(false);
    void setDrawMode(false);
    setToolbarsVisible(false);
    setEditorOpen(false);
    setInfoOpen(false);
    setNameEditing(false);
    setClip((current) => ({ ...current, on: false }));
    setOpenFlag(false);
  }, [setDrawMode]);

  const closeMediaWorkbench = useCallback(async () => {
    setCropOn(false);
    try {
      await commitActiveMediaDrawLayer();
    } catch (error) {
      latest.current.showToast(messageOf(error, LAYER_TEXTS.commitFailed));
      return;
    }
    if (mounted.current) close();
  }, [commitActiveMediaDrawLayer, close]);

  const compose = useCallback(async () => {
    const { node: current, displayAddress: address } = latest.current;
    if (!address) return null;
    const committed = await commitActiveMediaDrawLayer();
    return composeWorkbenchCanvas({
      baseAddress: address,
      mimeType: current.mediaMimeType,
      naturalSize,
      nodeSize: { width: current.width, height: current.height },
      layers: committed,
    });
  }, [naturalSize, commitActiveMediaDrawLayer]);

  /** Burns the layers into the node's picture and leaves none behind. */
  const commitLayersIntoImage = useCallback(async () => {
    const { onCommitImageComposite, showToast } = latest.current;
    const current = startResultGuard();
    try {
      const committed = await commitActiveMediaDrawLayer();
      // a video's picture cannot take the layers in: they stay stored on the node
      if (!current() || !hasLayerContent(committed) || latest.current.type !== 'image') return;
      if (!onCommitImageComposite) throw new Error(WORKBENCH_TEXTS.commitUnsupported);
      const canvas = await compose();
      if (!canvas) throw new Error(LAYER_TEXTS.composeFailed);
      const encoded = await canvasToPngBlob(canvas);
      if (!current()) return;
      const stored = await onCommitImageComposite(latest.current.node.id, encoded);
      if (!current()) return;
      if (!stored) throw new Error(LAYER_TEXTS.commitRefused);
      clearAllLayers();
    } catch (error) {
      if (current()) showToast(messageOf(error, LAYER_TEXTS.commitFailed));
    }
  }, [commitActiveMediaDrawLayer, compose, clearAllLayers, startResultGuard]);

  const applyImageTransform = useCallback(
    async (key: ImageOperationKey) => {
      const { onCommitImageComposite, showToast } = latest.current;
      if (busyRef.current || latest.current.type !== 'image') return;
      if (!onCommitImageComposite) return showToast(WORKBENCH_TEXTS.commitUnsupported);
      const operation: RasterOperation = key === 'crop' ? { type: 'crop', rect: cropRect } : OPERATIONS[key];
      busyRef.current = key;
      setBusyKey(key);
      const current = startResultGuard();
      try {
        const canvas = await compose();
        if (!canvas) throw new Error(WORKBENCH_TEXTS.transformEmpty);
        const encoded = await transformImageRaster(canvas, operation);
        if (!current()) return;
        const committed = await onCommitImageComposite(latest.current.node.id, encoded);
        if (!current()) return;
        if (!committed) throw new Error(WORKBENCH_TEXTS.transformRefused);
        clearAllLayers();
        setCropOn(false);
        setView(INITIAL_WORKBENCH_VIEW);
      } catch (error) {
        if (current()) showToast(messageOf(error, WORKBENCH_TEXTS.transformFailed));
      } finally {
        busyRef.current = null;
        if (mounted.current) setBusyKey(null);
      }
    },
    [compose, cropRect, startResultGuard, clearAllLayers],
  );

  const saveWorkbenchAsNewNode = useCallback(async () => {
    const { onCreateDerivedImage, showToast } = latest.current;
    if (busyRef.current) return;
    if (!onCreateDerivedImage) return showToast(WORKBENCH_TEXTS.saveUnsupported);
    const current = startResultGuard();
    setSaving(true);
    try {
      const canvas = await compose();
      if (!canvas) throw new Error(WORKBENCH_TEXTS.saveEmpty);
      const content = canvas.toDataURL('image/png');
      if (!current()) return;
      const { node: source } = latest.current;
      const made = await onCreateDerivedImage(source.id, {
        content,
        name: derivedImageName(source.name),
        promptText: source.promptText ?? '',
        width: canvas.width,
        height: canvas.height,
      });
      if (!current()) return;
      if (!made) throw new Error(WORKBENCH_TEXTS.saveRefused);
      showToast(WORKBENCH_TEXTS.saveDone);
    } catch (error) {
      if (current()) showToast(messageOf(error, WORKBENCH_TEXTS.saveFailed));
    } finally {
      if (mounted.current) setSaving(false);
    }
  }, [compose, startResultGuard]);

  /** Adds a line to the prompt by the editor's append rule, once. */
  const appendPromptLine = useCallback((line: string, message: string) => {
    const { node: current, segments, onUpdateNode, showToast } = latest.current;
    const next = withPromptLine(segments, line);
    if (next) onUpdateNode(current.id, promptFieldsPatch(next));
    setEditorOpen(true);
    showToast(message);
  }, []);
  const appendMultiAngleInstruction = useCallback(
    () => appendPromptLine(MULTI_ANGLE_INSTRUCTION, WORKBENCH_TEXTS.multiAngleAdded),
    [appendPromptLine],
  );
  const appendNoteToPrompt = useCallback(
    (text: string) => appendPromptLine(text, WORKBENCH_TEXTS.noteAdded),
    [appendPromptLine],
  );

  const setClipRange = useCallback(
    (start: number, end: number) => setClip((current) => ({ ...current, start, end })),
    [],
  );
  const toggleClipTool = useCallback(() => {
    setClip((current) => {
      if (current.on) return { ...current, on: false };
      const whole = current.end <= 0 ? { start: 0, end: current.duration } : {};
      return { ...current, ...whole, on: true };
    });
    setEditorOpen(false);
  }, []);
  const closeClipTool = useCallback(() => setClip((current) => ({ ...current, on: false })), []);
  const onVideoTime = useCallback((currentTime: number) => setClip((current) => ({ ...current, currentTime })), []);
  const onVideoDuration = useCallback(
    (duration: number) =>
      setClip((current) => ({ ...current, duration, end: clipEndForDuration(current.end, duration) })),
    [],
  );
  const seekVideo = useCallback((seconds: number) => {
    const video = videoRef.current;
    if (!video) return;
    video.currentTime = seconds;
    setClip((current) => ({ ...current, currentTime: seconds }));
  }, []);
  const resetClip = useCallback(() => {
    setClip((current) => ({ ...current, start: 0, end: current.duration }));
    seekVideo(0);
  }, [seekVideo]);
  const clipEnd = clip.end > 0 ? clip.end : clip.duration;
  const previewClip = useCallback(() => {
    const video = videoRef.current;
    if (!video || !isClipLongEnough(clip.start, clipEnd)) return;
    video.currentTime = clip.start;
    void Promise.resolve(video.play()).catch(() => latest.current.showToast(WORKBENCH_TEXTS.clipPreviewRefused));
  }, [clip.start, clipEnd]);
  const createVideoClipFromTrim = useCallback(async () => {
    const { onCreateVideoClip, node: source, showToast } = latest.current;
    if (!onCreateVideoClip || clipBusyRef.current || !isClipLongEnough(clip.start, clipEnd)) return;
    clipBusyRef.current = true;
    setClip((current) => ({ ...current, busy: true }));
    try {
      const made = await onCreateVideoClip(source.id, { startSeconds: clip.start, endSeconds: clipEnd });
      if (made && mounted.current) {
        setClip((current) => ({ ...current, on: false }));
        close();
      }
    } catch (error) {
      if (mounted.current) showToast(messageOf(error, WORKBENCH_TEXTS.clipFailed));
    } finally {
      clipBusyRef.current = false;
      if (mounted.current) setClip((current) => ({ ...current, busy: false }));
    }
  }, [clip.start, clipEnd, close]);

  const toggleCrop = useCallback(() => {
    if (cropOn) return setCropOn(false);
    setCropPreset('original');
    setCropRect({ ...FULL_CROP });
    void setDrawMode(false);
    setCropOn(true);
  }, [cropOn, setDrawMode]);
  const ratio = pictureRatio(naturalSize, { width: node.width, height: node.height });
  const chooseCropPreset = useCallback(
    (id: CropPresetId) => {
      setCropPreset(id);
      if (id !== 'free') setCropRect(presetCropRect(ratio, presetAspectRatio(id, ratio)));
    },
    [ratio],
  );

  const download = useCallback(async () => {
    const { node: current, displayAddress: address, onDownloadNode, showToast } = latest.current;
    try {
      if (latest.current.type === 'image') {
        const canvas = await compose();
        if (!canvas) return showToast(WORKBENCH_TEXTS.downloadEmpty);
        return onDownloadNode({ ...current, mediaMimeType: 'image/png' }, canvas.toDataURL('image/png'));
      }
      const content = latest.current.type === 'video' ? current.content : address;
      if (!content) return showToast(WORKBENCH_TEXTS.downloadEmpty);
      onDownloadNode(current, content);
    } catch (error) {
      showToast(messageOf(error, WORKBENCH_TEXTS.downloadFailed));
    }
  }, [compose]);

  const generate = useCallback(async () => {
    const { requestGeneration, showToast } = latest.current;
    try {
      if (latest.current.type !== 'image') return await requestGeneration('default');
      const canvas = await compose();
      if (!canvas) throw new Error(WORKBENCH_TEXTS.editEmpty);
      await requestGeneration('edit-current', canvas.toDataURL('image/png'));
    } catch (error) {
      showToast(messageOf(error, WORKBENCH_TEXTS.editFailed));
    }
  }, [compose]);

  const showError = useCallback(
    (error: unknown) => latest.current.showToast(messageOf(error, WORKBENCH_TEXTS.frameUnreadable)),
    [],
  );

  const rename = useCallback((name: string) => {
    const { node: current, onUpdateNode } = latest.current;
    onUpdateNode(current.id, { name });
  }, []);

  const flipPreview: 'horizontal' | 'vertical' | null =
    busyKey === 'flip-horizontal' ? 'horizontal' : busyKey === 'flip-vertical' ? 'vertical' : null;

  return useMemo(
    () => ({
      isOpen,
      mode,
      isImageNode,
      view,
      setView,
      naturalSize,
      setNaturalSize,
      toolbarsVisible,
      topBarVisible,
      setTopBarVisible,
      sideBarsVisible: sideBarsVisible && !clip.on,
      setSideBarsVisible,
      infoOpen,
      setInfoOpen,
      editorOpen,
      setEditorOpen,
      nameEditing,
      setNameEditing,
      cropOn,
      cropPreset,
      cropRect,
      setCropRect,
      cropAspectRatio: presetAspectRatio(cropPreset, ratio),
      busyKey,
      saving,
      clip: { ...clip, end: clipEnd },
      stillFrameMarkers,
      videoRef,
      imgContainerRef,
      layers,
      flipPreview,
      open,
      close,
      closeMediaWorkbench,
      commitLayersIntoImage,
      applyImageTransform,
      saveWorkbenchAsNewNode,
      appendMultiAngleInstruction,
      appendNoteToPrompt,
      captureStillFrame,
      setClipRange,
      toggleClipTool,
      closeClipTool,
      onVideoTime,
      onVideoDuration,
      seekVideo,
      resetClip,
      previewClip,
      createVideoClipFromTrim,
      toggleCrop,
      chooseCropPreset,
      download,
      generate,
      rename,
      showError,
    }),
    [
      isOpen,
      mode,
      isImageNode,
      view,
      naturalSize,
      toolbarsVisible,
      topBarVisible,
      sideBarsVisible,
      infoOpen,
      editorOpen,
      nameEditing,
      cropOn,
      cropPreset,
      cropRect,
      ratio,
      busyKey,
      saving,
      clip,
      clipEnd,
      stillFrameMarkers,
      layers,
      flipPreview,
      open,
      close,
      closeMediaWorkbench,
      commitLayersIntoImage,
      applyImageTransform,
      saveWorkbenchAsNewNode,
      appendMultiAngleInstruction,
      appendNoteToPrompt,
      captureStillFrame,
      setClipRange,
      toggleClipTool,
      closeClipTool,
      onVideoTime,
      onVideoDuration,
      seekVideo,
      resetClip,
      previewClip,
      createVideoClipFromTrim,
      toggleCrop,
      chooseCropPreset,
      download,
      generate,
      rename,
      showError,
    ],
  );
}

export type MediaWorkbench = ReturnType<typeof useMediaWorkbench>;
