// One node on the canvas: its body by type, the header above it, rating and discard looks, the
// connection handles and the prompt bar. Every change leaves through the root's callbacks.
import { Star } from 'lucide-react';
import { memo, Suspense, useCallback, useEffect, useMemo, useRef, useState, type MouseEvent } from 'react';
import { displayNodeType } from '../canvas/model';
import { useLanguage } from '../foundation/language';
import { DATA_ATTRIBUTES, TEST_IDS } from '../foundation/testIds';
import { Z_INDEX } from '../foundation/zIndex';
import { isLightColor, shouldShowNodeActionBar, shouldShowPromptBar } from '../media-views/interfaceUtils';
import { mediaFileNameOf, useMediaInfoLabels } from '../media-views/mediaInfoLabels';
import { videoCrossOrigin } from '../media-views/mediaSourceRules';
import { NodeStatusBadge } from '../media-views/NodeStatusBadge';
import { useMediaSource } from '../media-views/useMediaSource';
import type { MediaWorkbenchOptions, WorkbenchMode } from '../media-views/useMediaWorkbench';
import {
  cardShadow,
  cardSizes,
  clampRating,
  hasGenerationWork,
  isNodeBusy,
  nodeDisplayName,
  RATING_COLORS,
  resizeCornerAt,
} from './cardModel';
import { GenerationProgressOverlay } from './generation/GenerationProgressOverlay';
import { CardGenerationHost, type CardGenerationParts } from './generation/CardGenerationHost';
import { AudioTrackSwitcher } from './audio/AudioTrackSwitcher';
import { playableAudio } from './audio/tracks';
import { LazyAudioNodeWorkbench } from '../tools/audioWorkbench/LazyAudioNodeWorkbench';
import { useNodeCardInteraction } from './interactionSeam';
import { LazyMediaWorkbenchView, LazyNoteOverlay } from './cardViewLoaders';
import {
  CardMediaWorkbench,
  CLOSED_WORKBENCH,
  type CardMediaWorkbenchHandle,
  type WorkbenchOutline,
} from './CardMediaWorkbench';
import { useKeepDrawn } from './keepDrawn';
import { NodeCardHeader } from './NodeCardHeader';
import { areNodeCardPropsEqual } from './nodeCardMemo';
import type { NodeCardProps } from './nodeCardProps';
import { NodeMediaContent } from './NodeMediaContent';
import { useEditorDropdowns } from './prompt-bar/useEditorDropdowns';
import { usePromptTextArea } from './prompt-bar/usePromptTextArea';
import { PromptBarSlot } from './PromptBarSlot';
import { PromptReferenceEditor } from './PromptReferenceEditor';
import { imageSizeLabel, modelPickPatch, videoSummary } from './settings-row/settingsRules';
import { ReferenceHoverPreview } from './ReferenceHoverPreview';
import { TrustedAssetBadge } from './TrustedAssetBadge';
import { useTrustedAsset } from './useTrustedAsset';
import { useCardColor } from './useCardColor';
import { usePromptReferences } from './usePromptReferences';
import { readNoteData } from '../canvas/records/drawing';
import type { ResizeCorner } from '../canvas/pointerRules';

export type { NodeCardProps } from './nodeCardProps';

const ISOLATED_TYPES = new Set(['image', 'video', '3d']);
const ignoreContinueChecking = () => undefined;
const RESIZE_HANDLE_SIZE = 16;
/** The resize handle's centre lies this far outside the corner. */
const RESIZE_HANDLE_OUTSET = 8;
/** Heights of the prompt editor, folded and expanded. */
const PROMPT_COMPACT_HEIGHT = 92;
const PROMPT_EXPANDED_HEIGHT = 240;

function resizeHandlePosition(corner: ResizeCorner) {
  const offset = -(RESIZE_HANDLE_OUTSET + RESIZE_HANDLE_SIZE / 2);
  const [vertical, horizontal] = corner.split('-') as ['top' | 'bottom', 'left' | 'right'];
  return { [vertical]: offset, [horizontal]: offset };
}

function NodeCardView(props: NodeCardProps) {
  const {
    node,
    currentProjectId,
    isSelected,
    selectedCount,
    canvasTheme,
    isDoodle,
    isNoteActive = false,
    onCloseNote,
    onChangeNote,
    onUpdateNode,
    onEditorPromptChange,
    onContentChange,
    onRemoveEdge,
    edges,
    allNodes,
    runtimePreviewUrl,
    getRuntimePreviewUrl,
    sizeConfig,
    showToast,
  } = props;
  const { t, lang } = useLanguage();
  const interaction = useNodeCardInteraction();
  const type = displayNodeType(node.type);
  const isLight = canvasTheme === 'light';
  const sizes = cardSizes(sizeConfig, node);
  const { width, height } = sizes;
  const content = node.content ?? '';
  const noteOpen = isNoteActive && !!onCloseNote && !!onChangeNote;
  const onlySelected = isSelected && selectedCount === 1;

  const [cardColor, setCardColor] = useCardColor(canvasTheme);
  const [isEditing, setIsEditing] = useState(false);
  const [isNameEditing, setIsNameEditing] = useState(false);
  const [promptBarIntent, setPromptBarIntent] = useState(false);
  const [promptBarDragHidden, setPromptBarDragHidden] = useState(false);
  const [hoveredCorner, setHoveredCorner] = useState<ResizeCorner | null>(null);
  const boxRef = useRef<HTMLDivElement>(null);

  // Leaving the single selection drops the bar's intent; leaving the selection ends editing.
  if (!onlySelected && promptBarIntent) setPromptBarIntent(false);
  if (!isSelected && (isEditing || isNameEditing)) {
    setIsEditing(false);
    setIsNameEditing(false);
  }

  const { editorRef, upstream, segments, editorReferences, hoverPreview, ...references } = usePromptReferences({
    node,
    allNodes,
    edges,
    currentProjectId,
    t,
    getRuntimePreviewUrl,
    onUpdateNode,
    onEditorPromptChange,
    onRemoveEdge,
  });

  const isMedia = type === 'image' || type === 'video' || type === 'audio';
  const media = useMediaSource({
    currentProjectId,
    nodeId: node.id,
    content: type === 'audio' ? playableAudio(node) : isMedia ? content : '',
    runtimePreviewUrl: isMedia ? runtimePreviewUrl : undefined,
    preferStableWebPreview: true,
    mediaKind: type === 'video' || type === 'audio' ? type : 'image',
  });
  const defaultSizes = useMemo(
    () => ({ width: sizeConfig.nodeWidth, height: sizeConfig.nodeHeight, audioHeight: sizeConfig.audioHeight }),
    [sizeConfig.nodeWidth, sizeConfig.nodeHeight, sizeConfig.audioHeight],
  );
  const barVisibility = { isSelected, selectedCount, isDoodle, type };
  const barsAllowed = promptBarIntent && !promptBarDragHidden && !noteOpen;
  const showActionBar = shouldShowNodeActionBar(barVisibility) && barsAllowed;
  const workbenchAddress = type === 'image' || type === 'video' ? media.effectiveMediaSrc : null;
  // Filled once the generation hook exists; the workbench only calls it on a press.
  const requestGenerationRef = useRef<(mode?: 'default' | 'edit-current', editSource?: string) => Promise<void>>(
    async () => undefined,
  );
  const requestWorkbenchGeneration = useCallback(
    (mode?: 'default' | 'edit-current', editSource?: string) => requestGenerationRef.current(mode, editSource),
    [],
  );
  const workbenchOptions: MediaWorkbenchOptions = {
    node,
    type,
    displayAddress: workbenchAddress,
    segments,
    getCurrentProjectId: props.getCurrentProjectId,
    onUpdateNode,
    showToast,
    onDownloadNode: props.onDownloadNode,
    onCreateDerivedImage: props.onCreateDerivedImage,
    onCreateStillFrame: props.onCreateStillFrame,
    onCreateVideoClip: props.onCreateVideoClip,
    onCommitImageComposite: props.onCommitImageComposite,
    requestGeneration: requestWorkbenchGeneration,
  };
  const [workbench, setWorkbench] = useState<WorkbenchOutline>(CLOSED_WORKBENCH);
  /** The mode of the first open: the workbench is built then. */
  const [workbenchBuiltAs, setWorkbenchBuiltAs] = useState<WorkbenchMode | null>(null);
  const workbenchRef = useRef<CardMediaWorkbenchHandle>(null);
  // the note overlay's annotated copy: the card's player and a new connected image node
  const noteVideoRef = useRef<HTMLVideoElement | null>(null);
  const getNoteVideo = useCallback(() => noteVideoRef.current, []);
  // the workbench plays the video itself: the card's player stops under it
  const openWorkbench = useCallback((mode: WorkbenchMode) => {
    noteVideoRef.current?.pause();
    if (workbenchRef.current) workbenchRef.current.open(mode);
    else setWorkbenchBuiltAs((built) => built ?? mode);
  }, []);
  const onCreateDerivedImage = props.onCreateDerivedImage;
  const exportNoteImage = useMemo(
    () =>
      onCreateDerivedImage
        ? (image: { content: string; name: string; promptText: string }) => onCreateDerivedImage(node.id, image)
        : undefined,
    [onCreateDerivedImage, node.id],
  );
  const showPrompt = shouldShowPromptBar({ ...barVisibility, isImageFullscreen: workbench.isOpen }) && barsAllowed;

  const [submitting, setSubmitting] = useState(false);
  // Card-local: the audio node's workbench opens from its prompt bar.
  const [isAudioWorkbenchOpen, setIsAudioWorkbenchOpen] = useState(false);
  const planActive = showPrompt || submitting || isAudioWorkbenchOpen || workbench.isOpen;
  // built once the card needs them, then kept (see CardGenerationHost)
  const [generationBuilt, setGenerationBuilt] = useState(false);
  if (!generationBuilt && (planActive || workbenchBuiltAs !== null || hasGenerationWork(node)))
    setGenerationBuilt(true);
  const [parts, setParts] = useState<CardGenerationParts | null>(null);
  const plan = parts?.plan;
  const generation = parts?.generation;
  const busy = generation?.busy ?? isNodeBusy(node, submitting);
  const requestGeneration = generation?.requestGeneration;
  const onGenerate = useCallback(() => void requestGeneration?.(), [requestGeneration]);
  const onContinueChecking = generation?.continueCheckingTask ?? ignoreContinueChecking;
  useEffect(() => {
    requestGenerationRef.current = requestGeneration ?? (async () => undefined);
  }, [requestGeneration]);
  const trustedAsset = useTrustedAsset({
    node,
    allNodes,
    edges,
    currentProjectId,
    onUpdateNode,
    resolvedSource: media.resolvedMediaSrc,
  });
  const showTrustedAssetBadge = (type === 'image' || type === 'video') && content.trim() !== '' && !noteOpen;
  const {
    nodeStatusLabel,
    imageKind,
    imageSizeLabel: mediaSizeText,
  } = useMediaInfoLabels({
    node,
    imageLoadFailed: media.imageLoadFailed,
    videoLoadFailed: media.videoLoadFailed,
    audioLoadFailed: media.audioLoadFailed,
    isGenerating: busy,
    t,
  });
  const displayName = nodeDisplayName(node, isDoodle, isMedia ? mediaFileNameOf(content) : undefined);

  const dropdowns = useEditorDropdowns(isSelected);
  const closeEditorDropdowns = dropdowns.closeEditorDropdowns;
  const {
    barPos,
    setBarPos,
    lockBarPositionRef,
    lockFloatingBar,
    isPromptExpanded,
    setIsPromptExpanded,
    promptTextAreaHeight,
  } = usePromptTextArea({
    compactHeight: PROMPT_COMPACT_HEIGHT,
    expandedHeight: PROMPT_EXPANDED_HEIGHT,
  });
  const resetBarPosition = useCallback(() => setBarPos(null), [setBarPos]);
  // The bar belongs to the only selected node; every other card keeps no position for it.
  useEffect(() => {
    lockBarPositionRef.current = false;
    setBarPos(onlySelected ? { x: 0, y: 0 } : null);
  }, [onlySelected, setBarPos, lockBarPositionRef]);
  const audio = parts?.audio;
  // Never on a follow-up node, whose song comes from the node feeding it.
  const showAudioWorkbench = isAudioWorkbenchOpen && type === 'audio' && !!plan && !plan.options.transformSource;
  // parts drawn outside the card, or edited in it, keep it drawn when the view leaves it
  useKeepDrawn(node.id, workbench.isOpen || showAudioWorkbench || isEditing || isNameEditing);
  const pointer = interaction.useNodePointer({
    node,
    isSelected,
    isEditing,
    isDoodle,
    isGroupNodeLocked: props.isGroupNodeLocked,
    selectedCount,
    onSelect: props.onSelect,
    onUpdatePosition: props.onUpdatePosition,
    onDuplicateForDrag: props.onDuplicateForDrag,
    onBeforeMove: props.onBeforeMove,
    onMoveEnd: props.onMoveEnd,
    onResize: props.onResize,
    onEnterGroupEdit: props.onEnterGroupEdit,
    setIsEditing,
    setPromptBarIntent,
    setPromptBarDragHidden,
    resetBarPosition,
    closeEditorDropdowns,
    openMediaWorkbench: openWorkbench,
  });
  const upload = interaction.useNodeUpload({
    node,
    currentProjectId,
    defaultWidth: sizeConfig.nodeWidth,
    defaultHeight: sizeConfig.nodeHeight,
    defaultAudioHeight: sizeConfig.audioHeight,
    t,
    onContentChange,
    onHistoryAdd: props.onHistoryAdd,
    onUpdateNode,
    onRegisterRuntimePreview: props.onRegisterRuntimePreview,
  });

  // taken before the card's own controls see it: the click that ends a drag, or the one of a
  // double click that opened the workbench, must not also press a button under the pointer
  const suppressClick = (event: MouseEvent<HTMLDivElement>) => {
    // clicks in the card's portals (its workbench) are not the card's own
    if (!(event.target instanceof Node) || !event.currentTarget.contains(event.target)) return;
    if (pointer.consumeSuppressedClick()) event.stopPropagation();
  };
  const handleClick = (event: MouseEvent<HTMLDivElement>) => {
    event.stopPropagation();
    if (!event.shiftKey && !event.ctrlKey && !event.metaKey) setPromptBarIntent(true);
  };

  const trackCorner = (event: MouseEvent<HTMLDivElement>) => {
    if (type !== 'text' || !isSelected || !boxRef.current) return;
    const box = boxRef.current.getBoundingClientRect();
    const corner = resizeCornerAt(event.clientX - box.left, event.clientY - box.top, box.width, box.height);
    if (corner !== hoveredCorner) setHoveredCorner(corner);
  };

  const rating = clampRating(node.rating);
  const ratingColor = rating >= 1 ? RATING_COLORS[rating - 1] : undefined;
  const showHeader = !noteOpen && (content.trim() !== '' || showActionBar);
  const resizeCorner = type === 'text' && isSelected ? hoveredCorner : null;
  const handlesShown = onlySelected && !noteOpen;

  return (
    <div
      data-testid={TEST_IDS.canvasNode}
      data-node-id={node.id}
      data-node-type={type}
      data-audio-workbench={showAudioWorkbench ? 'open' : undefined}
      className="group absolute"
      style={{
        left: node.x,
        top: node.y,
        width,
        height,
        // centred by margins: a transform on each of a thousand cards adds paint and hit-test work to every view step
        marginLeft: -width / 2,
        marginTop: -height / 2,
        zIndex: noteOpen ? Z_INDEX.noteOpenNodeCard : isSelected ? Z_INDEX.selectedNodeCard : Z_INDEX.nodeCard,
      }}
      onMouseDown={pointer.handleMouseDown}
      onClickCapture={suppressClick}
      onClick={handleClick}
      onDoubleClick={() => {
        if (type === 'text' && !isEditing) setIsEditing(true);
      }}
      onMouseMove={trackCorner}
      onMouseLeave={() => setHoveredCorner(null)}
    >
      {showHeader && (
        <NodeCardHeader
          node={node}
          type={type}
          displayName={displayName}
          showActionBar={showActionBar}
          isLight={isLight}
          isNameEditing={isNameEditing}
          setIsNameEditing={setIsNameEditing}
          upload={upload}
          t={t}
          showToast={showToast}
          onDownloadNode={props.onDownloadNode}
          onOpenNote={props.onOpenNote}
          onUpdateNode={onUpdateNode}
        />
      )}
      <div
        ref={boxRef}
        {...{ [DATA_ATTRIBUTES.cardBox]: '' }}
        className="relative h-full w-full overflow-hidden"
        style={{
          background: cardColor,
          color: isLightColor(cardColor) ? '#1a1a1a' : '#eee',
          borderRadius: sizeConfig.nodeBorderRadius,
          boxShadow: cardShadow(type, canvasTheme, isSelected, rating),
          ...(ISOLATED_TYPES.has(type) && !noteOpen ? { isolation: 'isolate', contain: 'layout paint' } : {}),
          ...(node.isDiscarded ? { filter: 'grayscale(1)', opacity: 0.42 } : {}),
          transition: 'opacity 160ms, filter 160ms, box-shadow 160ms',
        }}
      >
        {type === 'text' ? (
          <textarea
            data-node-id={node.id}
            readOnly={!isEditing}
            value={content}
            placeholder={isEditing ? undefined : t('textPlaceholder')}
            className="h-full w-full resize-none bg-transparent outline-none"
            style={{ fontSize: sizes.promptFontSize, padding: '14px 18px', color: 'inherit' }}
            onChange={(event) => {
              if (isEditing) onContentChange(event.target.value);
            }}
            onWheel={(event) => event.stopPropagation()}
            onTouchMove={(event) => event.stopPropagation()}
          />
        ) : (
          <NodeMediaContent
            node={node}
            type={type}
            isDoodle={isDoodle}
            width={width}
            height={height}
            media={media}
            t={t}
            showToast={showToast}
            onResize={props.onResize}
            onUpdateNode={onUpdateNode}
            onCreateStillFrame={props.onCreateStillFrame}
            mirror={workbench.flipPreview}
            videoRef={noteVideoRef}
            projectId={currentProjectId}
            isLight={isLight}
            audioTracks={
              type === 'audio' &&
              audio && <AudioTrackSwitcher tracks={audio.tracks} isLight={isLight} onChoose={audio.chooseTrack} />
            }
          />
        )}
        {showTrustedAssetBadge && <TrustedAssetBadge node={node} controller={trustedAsset} />}
        {generation?.overlay && !noteOpen && (
          <GenerationProgressOverlay
            model={generation.overlay}
            nodeWidth={width}
            isLight={isLight}
            onContinueChecking={onContinueChecking}
          />
        )}
        {!busy && node.generationStatus !== 'failed' && node.generationStatus !== 'attention' && (
          <NodeStatusBadge label={nodeStatusLabel} isLight={isLight} align={type === 'text' ? 'left' : 'right'} />
        )}
        {ratingColor && !noteOpen && (
          <div
            data-testid={TEST_IDS.canvasNodeRating}
            aria-label={`${rating} 星节点`}
            className="pointer-events-none absolute top-2 right-2 flex gap-0.5 rounded bg-black/45 px-1 py-0.5"
          >
            {Array.from({ length: rating }, (_, index) => (
              <Star key={index} size={11} color={ratingColor} fill={ratingColor} />
            ))}
          </div>
        )}
      </div>
      {noteOpen && onChangeNote && (
        <Suspense fallback={null}>
          <LazyNoteOverlay
            node={node}
            onChange={onChangeNote}
            controlsVisible={props.noteControlsVisible}
            // the note takes Ctrl+Z only while its node alone is selected
            shortcutActive={onlySelected}
            mediaKind={type === 'image' || type === 'video' ? type : null}
            mediaSrc={workbenchAddress}
            getVideoElement={getNoteVideo}
            onExportImage={exportNoteImage}
            onExportError={showToast}
            nodeWidth={width}
            nodeHeight={height}
            getCurrentProjectId={props.getCurrentProjectId}
          />
        </Suspense>
      )}
      {resizeCorner && (
        <div
          data-resize-handle={resizeCorner}
          className="absolute rounded-full border-2 border-white bg-blue-500"
          style={{
            width: RESIZE_HANDLE_SIZE,
            height: RESIZE_HANDLE_SIZE,
            cursor: resizeCorner === 'top-left' || resizeCorner === 'bottom-right' ? 'nwse-resize' : 'nesw-resize',
            ...resizeHandlePosition(resizeCorner),
          }}
          onMouseDown={(event) => {
            event.stopPropagation();
            pointer.startResize?.(event, resizeCorner);
          }}
        />
      )}
      {/* a hidden handle is not displayed at all: only the single selection's card builds them */}
      {handlesShown &&
        (['left', 'right'] as const).map((side) => (
          <interaction.ConnectionHandle
            key={side}
            side={side}
            isVisible
            isLight={isLight}
            boxRef={boxRef}
            hitRadius={sizeConfig.hitRadius}
            ballSize={sizeConfig.magneticBallSize}
            onConnectStart={() =>
              props.onConnectStart(node.id, side, side === 'left' ? node.x - width / 2 : node.x + width / 2, node.y)
            }
            onConnectEnd={() => props.onConnectEnd(node.id, side)}
          />
        ))}
      {showPrompt && plan && (
        <PromptBarSlot
          card={props}
          plan={plan}
          sizes={sizes}
          busy={busy}
          onGenerate={onGenerate}
          onContinueChecking={onContinueChecking}
          segments={segments}
          upstream={upstream}
          editorReferences={editorReferences}
          editorRef={editorRef}
          dropdowns={dropdowns}
          barPosition={barPos}
          editorHeight={promptTextAreaHeight}
          isPromptExpanded={isPromptExpanded}
          onTogglePromptExpanded={() => setIsPromptExpanded(!isPromptExpanded)}
          lockFloatingBar={lockFloatingBar}
          cardColor={cardColor}
          onCardColorChange={setCardColor}
          onChange={references.onPromptChange}
          onReferenceHover={references.onChipHover}
          onHoverPreview={references.onThumbnailHover}
          onRemoveReference={references.removePromptReference}
          onOpenAudioWorkbench={() => {
            closeEditorDropdowns();
            setIsAudioWorkbenchOpen(true);
          }}
        />
      )}
      {showAudioWorkbench && audio && (
        <LazyAudioNodeWorkbench
          open
          onClose={() => setIsAudioWorkbenchOpen(false)}
          {...audio.workbenchProps(isLight)}
        />
      )}
      {workbenchBuiltAs && (
        <CardMediaWorkbench
          ref={workbenchRef}
          options={workbenchOptions}
          openedAs={workbenchBuiltAs}
          onOutline={setWorkbench}
          renderView={(built) =>
            workbenchAddress &&
            plan && (
              <LazyMediaWorkbenchView
                workbench={built}
                node={node}
                displayAddress={workbenchAddress}
                crossOrigin={
                  type === 'video'
                    ? videoCrossOrigin(workbenchAddress, media.stableWebPreviewError, media.mediaRetryAttempt)
                    : undefined
                }
                canCaptureFrames={!!props.onCreateStillFrame}
                formatLabel={imageKind}
                sizeLabel={mediaSizeText}
                noteText={readNoteData(node.noteData)?.text ?? ''}
                promptEditor={
                  <PromptReferenceEditor
                    ref={editorRef}
                    nodeId={node.id}
                    segments={segments}
                    references={editorReferences}
                    isLight={false}
                    fontSize={sizes.promptFontSize}
                    height={PROMPT_EXPANDED_HEIGHT}
                    placeholder={type === 'video' ? '请输入视频生成的提示词' : '请输入图像生成的提示词'}
                    onChange={references.onPromptChange}
                  />
                }
                modelName={plan.chosenModel ? plan.modelName : undefined}
                models={plan.offeredModels}
                onPickModel={(id) => {
                  const model = plan.offeredModels.find((candidate) => candidate.id === id);
                  if (model) onUpdateNode(node.id, modelPickPatch(type, model, plan.options));
                }}
                settingChips={[type === 'video' ? videoSummary(plan.options) : imageSizeLabel(plan.options)]}
                generating={busy}
              />
            )
          }
        />
      )}
      {generationBuilt && (
        <CardGenerationHost
          plan={{
            node,
            allNodes,
            edges,
            models: props.models,
            projectModelPreferences: props.projectModelPreferences,
            currentProjectId,
            segments,
            upstream,
            defaultSizes,
            getRuntimePreviewUrl,
            onUpdateNode,
            active: planActive,
          }}
          generation={{
            node,
            isDoodle,
            allNodes,
            edges,
            models: props.models,
            segments,
            editorRef,
            currentProjectId,
            getCurrentProjectId: props.getCurrentProjectId,
            saveProjectNow: props.saveProjectNow,
            currentHeight: height,
            submitting,
            setSubmitting,
            sizeConfig,
            lang,
            t,
            onUpdateNode,
            onUpdatePosition: props.onUpdatePosition,
            onContentChange,
            onHistoryAdd: props.onHistoryAdd,
            onAssetAdd: props.onAssetAdd,
            showToast,
          }}
          audio={{ node, models: props.models, currentProjectId, editorRef, onUpdateNode, onContentChange }}
          onParts={setParts}
        />
      )}
      {hoverPreview && (
        <ReferenceHoverPreview target={hoverPreview.target} rect={hoverPreview.rect} isLight={isLight} />
      )}
    </div>
  );
}

export const NodeCard = memo(NodeCardView, areNodeCardPropsEqual);
