// The media workbench on screen: the picture or video large with zoom and pan, and its panels
// (top bar, info, crop controls, note, bottom bar, prompt card, clip editor).
import {
  ChevronUp,
  Crop,
  Download,
  FlipHorizontal2,
  FlipVertical2,
  Info,
  LoaderCircle,
  Maximize,
  MessageSquareText,
  RotateCcw,
  RotateCw,
  Scissors,
  Sparkles,
  SquarePlus,
  Wrench,
  X,
} from 'lucide-react';
import {
  Suspense,
  useEffect,
  useRef,
  useState,
  type CSSProperties,
  type KeyboardEvent,
  type PointerEvent as ReactPointerEvent,
  type ReactNode,
} from 'react';
import type { CanvasNode } from '../canvas/model';
import { TEST_IDS } from '../foundation/testIds';
import { useDismissOnEscape } from '../foundation/useDismissOnEscape';
import { Z_INDEX } from '../foundation/zIndex';
import { nearestRatioLabel } from '../node-card/options';
import { LazyVideoTrimEditor } from '../tools/videoTrimEditorLoader';
import { LazyImageCropOverlay } from './imageCropOverlayLoader';
import { MediaWorkbenchPortal } from './MediaWorkbenchPortal';
import { CROP_PRESETS } from './raster';
import { isTypingTarget } from './typingTarget';
import type { ImageOperationKey, MediaWorkbench } from './useMediaWorkbench';
import { VideoPlayer } from './VideoPlayer';
import { LayerLiveView, LayerPanel, LeftTools } from './WorkbenchLayerPanels';
import { actualRatioLabel, fitPictureBox, type PictureSize } from './workbenchRules';
import { useWorkbenchGestures } from './useWorkbenchGestures';

export interface WorkbenchModelChoice {
  id: string;
  name: string;
}

export interface MediaWorkbenchViewProps {
  workbench: MediaWorkbench;
  node: CanvasNode;
  displayAddress: string;
  crossOrigin?: 'anonymous';
  /** The player offers still frames only when the card can make their nodes and read the frames. */
  canCaptureFrames: boolean;
  formatLabel: string;
  sizeLabel: string;
  noteText: string;
  /** The card's prompt editor, drawn inside the prompt card. */
  promptEditor: ReactNode;
  modelName: string | undefined;
  models: readonly WorkbenchModelChoice[];
  onPickModel: (id: string) => void;
  settingChips: readonly string[];
  generating: boolean;
}

/** Shares of the window the media may take. */
const VIDEO_LIMITS = { width: 0.78, height: 0.7, clipHeight: 0.58 } as const;
const IMAGE_LIMITS = { width: 0.72, height: 0.7 } as const;

const barButton =
  'flex h-8 items-center gap-1.5 rounded-lg px-2.5 text-[12px] whitespace-nowrap text-white/90 hover:bg-white/15 disabled:cursor-not-allowed disabled:opacity-40';
const panel = 'rounded-xl border border-white/15 bg-neutral-900/85 text-white shadow-xl backdrop-blur';

function useWindowSize() {
  const [size, setSize] = useState(() => ({ width: window.innerWidth, height: window.innerHeight }));
  useEffect(() => {
    const update = () => setSize({ width: window.innerWidth, height: window.innerHeight });
    window.addEventListener('resize', update);
    return () => window.removeEventListener('resize', update);
  }, []);
  return size;
}

function Spinner() {
  return <LoaderCircle size={14} className="animate-spin" />;
}

function TopBar({ workbench, onDownload }: { workbench: MediaWorkbench; onDownload: () => void }) {
  const { mode, isImageNode, busyKey, saving } = workbench;
  const blocked = busyKey !== null || saving;
  if (!workbench.topBarVisible) {
    return (
      <button
        type="button"
        className={`${barButton} ${panel} absolute top-4 left-1/2 -translate-x-1/2`}
        onClick={() => workbench.setTopBarVisible(true)}
      >
        <Wrench size={14} />
        工具
      </button>
    );
  }
  const operation = (key: ImageOperationKey, label: string, icon: ReactNode) => (
    <button
      type="button"
      className={barButton}
      disabled={blocked}
      onClick={() => void workbench.applyImageTransform(key)}
    >
      {busyKey === key ? <Spinner /> : icon}
      {label}
    </button>
  );
  return (
    <div
      className={`${panel} absolute top-4 left-1/2 flex w-max max-w-[calc(100vw-2rem)] -translate-x-1/2 flex-wrap items-center justify-center gap-0.5 px-1.5 py-1`}
    >
      <button type="button" className={barButton} onClick={() => workbench.setInfoOpen(!workbench.infoOpen)}>
        <Info size={14} />
        简介
      </button>
      {mode === 'video' ? (
        <button type="button" className={barButton} onClick={workbench.toggleClipTool}>
          <Scissors size={14} />
          剪辑
        </button>
      ) : (
        isImageNode && (
          <>
            <button type="button" className={barButton} disabled={blocked} onClick={workbench.toggleCrop}>
              {busyKey === 'crop' ? <Spinner /> : <Crop size={14} />}
              裁切
            </button>
            <button
              type="button"
              className={barButton}
              disabled={blocked}
              onClick={() => void workbench.saveWorkbenchAsNewNode()}
            >
              {saving ? <Spinner /> : <SquarePlus size={14} />}
              保存为新节点
            </button>
            <button type="button" className={barButton} onClick={workbench.appendMultiAngleInstruction}>
              <Sparkles size={14} />
              多角度
            </button>
            {operation('rotate-left', '左转', <RotateCcw size={14} />)}
            {operation('rotate-right', '右转', <RotateCw size={14} />)}
            {operation('flip-horizontal', '水平镜像', <FlipHorizontal2 size={14} />)}
            {operation('flip-vertical', '垂直镜像', <FlipVertical2 size={14} />)}
          </>
        )
      )}
      <button type="button" className={barButton} onClick={onDownload}>
        <Download size={14} />
        下载
      </button>
      {mode === 'image' && (
        <button type="button" className={barButton} onClick={() => workbench.setView({ zoom: 1, pan: { x: 0, y: 0 } })}>
          <Maximize size={14} />
          适应画面
        </button>
      )}
      <button type="button" className={barButton} onClick={() => void workbench.closeMediaWorkbench()}>
        <X size={14} />
        关闭
      </button>
      <button
        type="button"
        className={barButton}
        title="隐藏顶部工具"
        aria-label="隐藏顶部工具"
        onClick={() => workbench.setTopBarVisible(false)}
      >
        <ChevronUp size={14} />
      </button>
    </div>
  );
}

function InfoPopup({
  workbench,
  node,
  formatLabel,
  sizeLabel,
}: {
  workbench: MediaWorkbench;
  node: CanvasNode;
  formatLabel: string;
  sizeLabel: string;
}) {
  const natural = workbench.naturalSize;
  const rows: [string, string][] = [
    ['类型', formatLabel],
    ['大小', sizeLabel],
    ['尺寸', natural ? `${natural.width}×${natural.height}` : '-'],
    ['近似比例', natural ? nearestRatioLabel(natural.width, natural.height, '-') : '-'],
    ['实际比例', actualRatioLabel(natural, { width: node.width, height: node.height })],
  ];
  const endEditing = () => workbench.setNameEditing(false);
  return (
    <div
      className={`${panel} absolute top-16 left-1/2 w-64 -translate-x-1/2 p-3 text-[12px]`}
      style={{ zIndex: Z_INDEX.mediaWorkbenchPopover }}
    >
      {workbench.nameEditing ? (
        <input
          autoFocus
          aria-label="素材命名"
          className="mb-2 w-full rounded bg-white/10 px-2 py-1 outline-none"
          value={node.name ?? ''}
          onChange={(event) => workbench.rename(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter' || event.key === 'Escape') endEditing();
          }}
          onBlur={endEditing}
        />
      ) : (
        <button
          type="button"
          title="点击重命名"
          className="mb-2 block w-full truncate text-left text-[13px] font-medium"
          onClick={() => workbench.setNameEditing(true)}
        >
          {node.name?.trim() || '-'}
        </button>
      )}
      {rows.map(([label, value]) => (
        <div key={label} className="flex justify-between gap-2 py-0.5">
          <span className="opacity-60">{label}</span>
          <span className="truncate">{value}</span>
        </div>
      ))}
    </div>
  );
}

function CropControls({ workbench }: { workbench: MediaWorkbench }) {
  const blocked = workbench.busyKey !== null;
  return (
    <div
      data-testid={TEST_IDS.imageCropControls}
      className={`${panel} absolute top-16 left-1/2 flex -translate-x-1/2 flex-col gap-2 p-3 text-[12px]`}
    >
      <div className="flex items-center gap-1">
        <span className="mr-1 opacity-70">裁切比例</span>
        {CROP_PRESETS.map((preset) => (
          <button
            key={preset.id}
            type="button"
            disabled={blocked}
            aria-pressed={workbench.cropPreset === preset.id}
            className={`rounded px-2 py-1 ${workbench.cropPreset === preset.id ? 'bg-white/25' : 'hover:bg-white/10'} disabled:opacity-40`}
            onClick={() => workbench.chooseCropPreset(preset.id)}
          >
            {preset.label}
          </button>
        ))}
      </div>
      <div className="flex items-center justify-between gap-3">
        <span className="opacity-60">拖到图片外松手也会立即结束</span>
        <div className="flex gap-1">
          <button type="button" className={barButton} disabled={blocked} onClick={workbench.toggleCrop}>
            取消
          </button>
          <button
            type="button"
            className={`${barButton} bg-blue-600`}
            disabled={blocked}
            onClick={() => void workbench.applyImageTransform('crop')}
          >
            {workbench.busyKey === 'crop' && <Spinner />}
            应用裁切
          </button>
        </div>
      </div>
    </div>
  );
}

function BottomBar(props: MediaWorkbenchViewProps) {
  const { workbench, modelName, models, onPickModel, settingChips, generating } = props;
  const [picking, setPicking] = useState(false);
  useDismissOnEscape(() => setPicking(false), picking);
  return (
    <div
      data-testid={TEST_IDS.mediaWorkbenchBottomBar}
      className={`${panel} absolute bottom-4 left-1/2 flex -translate-x-1/2 items-center gap-1 px-1.5 py-1`}
    >
      <button type="button" className={barButton} onClick={() => workbench.setEditorOpen(!workbench.editorOpen)}>
        <MessageSquareText size={14} />
        {workbench.editorOpen ? '收起提示词气泡' : '展开提示词气泡'}
      </button>
      <div className="relative">
        <button
          type="button"
          data-testid={TEST_IDS.mediaWorkbenchModelButton}
          className={barButton}
          aria-expanded={picking}
          onClick={() => setPicking(!picking)}
        >
          {modelName || '选择模型'}
        </button>
        {picking && (
          <div
            role="listbox"
            className={`${panel} absolute bottom-full left-0 mb-1 max-h-64 min-w-44 overflow-y-auto py-1`}
            style={{ zIndex: Z_INDEX.mediaWorkbenchPopover }}
          >
            {models.map((model) => (
              <button
                key={model.id}
                type="button"
                role="option"
                aria-selected={model.name === modelName}
                className="block w-full px-3 py-1.5 text-left text-[12px] whitespace-nowrap hover:bg-white/15"
                onClick={() => {
                  setPicking(false);
                  onPickModel(model.id);
                }}
              >
                {model.name}
              </button>
            ))}
          </div>
        )}
      </div>
      {settingChips.map((chip) => (
        <span key={chip} className="rounded-md bg-white/10 px-2 py-1 text-[11px] text-white/80">
          {chip}
        </span>
      ))}
      <button
        type="button"
        data-testid={TEST_IDS.mediaWorkbenchGenerate}
        className={`${barButton} bg-blue-600`}
        disabled={generating}
        title={generating ? '生成任务处理中' : undefined}
        onClick={() => void workbench.generate()}
      >
        {generating ? <Spinner /> : <Sparkles size={14} />}
        {workbench.isImageNode ? '编辑' : '生成'}
      </button>
    </div>
  );
}

/**
 * The picture box that is drawn on: while a drawing tool is on, presses draw instead of panning the
 * view; the layers and the strokes in progress are shown over the picture.
 */
function DrawSurface({
  workbench,
  box,
  className,
  style,
  children,
}: {
  workbench: MediaWorkbench;
  box: PictureSize | null;
  className: string;
  style?: CSSProperties;
  children?: ReactNode;
}) {
  const { layers, imgContainerRef } = workbench;
  const { drawing } = layers;
  const drawingOn = drawing.isDrawMode && !workbench.cropOn;
  const drawHandlers = drawingOn
    ? {
        onPointerDown: (event: ReactPointerEvent<HTMLDivElement>) => {
          event.stopPropagation();
          drawing.handleMediaDrawPointerDown(event);
        },
        onPointerMove: (event: ReactPointerEvent<HTMLDivElement>) => {
          event.stopPropagation();
          drawing.handleMediaDrawPointerMove(event);
        },
        onPointerUp: (event: ReactPointerEvent<HTMLDivElement>) => {
          event.stopPropagation();
          drawing.handleMediaDrawPointerUp(event);
        },
        onPointerCancel: (event: ReactPointerEvent<HTMLDivElement>) => {
          event.stopPropagation();
          drawing.handleMediaDrawPointerUp(event);
        },
      }
    : {};
  return (
    <div
      ref={imgContainerRef}
      data-testid={TEST_IDS.mediaWorkbenchDrawSurface}
      className={className}
      style={{ ...style, cursor: drawingOn ? 'crosshair' : undefined }}
      {...drawHandlers}
    >
      {children}
      {box && (
        <LayerLiveView
          layers={layers.layers}
          order={layers.workbenchLayerOrder}
          activeLayerId={layers.activeLayerId}
          isDrawMode={drawing.isDrawMode}
          strokes={drawing.mediaDrawStrokes}
          surface={box}
          selectedId={drawing.mediaSelectedStrokeId}
          selectedIds={drawing.mediaSelectedStrokeIds}
          selectionRect={drawing.mediaSelectionRect}
        />
      )}
    </div>
  );
}

function TheImage({
  workbench,
  displayAddress,
  windowSize,
}: {
  workbench: MediaWorkbench;
  displayAddress: string;
  windowSize: { width: number; height: number };
}) {
  const limits = { width: windowSize.width * IMAGE_LIMITS.width, height: windowSize.height * IMAGE_LIMITS.height };
  const box = workbench.naturalSize ? fitPictureBox(workbench.naturalSize, limits.width, limits.height) : null;
  return (
    <DrawSurface
      workbench={workbench}
      box={box}
      className="relative"
      style={box ?? { maxWidth: limits.width, maxHeight: limits.height }}
    >
      <img
        data-testid={TEST_IDS.mediaWorkbenchImage}
        src={displayAddress}
        alt=""
        draggable={false}
        className="block h-full w-full select-none"
        style={box ? undefined : { maxWidth: limits.width, maxHeight: limits.height }}
        onLoad={(event) => {
          const picture = event.currentTarget;
          if (picture.naturalWidth > 0 && picture.naturalHeight > 0) {
            workbench.setNaturalSize({ width: picture.naturalWidth, height: picture.naturalHeight });
          }
        }}
      />
      {workbench.isImageNode && workbench.cropOn && (
        <Suspense fallback={null}>
          <LazyImageCropOverlay
            rect={workbench.cropRect}
            onChange={workbench.setCropRect}
            aspectRatio={workbench.cropAspectRatio}
          />
        </Suspense>
      )}
    </DrawSurface>
  );
}

export function MediaWorkbenchView(props: MediaWorkbenchViewProps) {
  const { workbench, displayAddress, noteText } = props;
  const overlayRef = useRef<HTMLDivElement>(null);
  const windowSize = useWindowSize();
  const { pan, onWheel, onPinch } = useWorkbenchGestures(workbench, overlayRef);

  const onKeyDownCapture = (event: KeyboardEvent<HTMLDivElement>) => {
    const key = event.key.toLowerCase();
    const undoKey = (event.ctrlKey || event.metaKey) && (key === 'z' || key === 'y');
    const deleteKey = (event.key === 'Backspace' || event.key === 'Delete') && !isTypingTarget(event.target);
    if (!undoKey && !deleteKey) return;
    event.preventDefault();
    event.stopPropagation();
    const { drawing } = workbench.layers;
    if (!undoKey || !drawing.isDrawMode) return;
    if (key === 'y' || event.shiftKey) drawing.redoMediaStroke();
    else drawing.undoMediaStroke();
  };

  const { view, mode, clip } = workbench;
  const videoHeight = clip.on ? VIDEO_LIMITS.clipHeight : VIDEO_LIMITS.height;
  // the box the video is shown in (never larger than its frames), which layers are drawn over
  const natural = mode === 'video' ? workbench.naturalSize : null;
  const videoBox = natural
    ? fitPictureBox(
        natural,
        Math.min(natural.width, windowSize.width * VIDEO_LIMITS.width),
        Math.min(natural.height, windowSize.height * videoHeight),
      )
    : null;
  const showPanels = workbench.toolbarsVisible;
  const trimmedNote = noteText.trim();

  return (
    <MediaWorkbenchPortal
      isOpen={workbench.isOpen}
      overlayRef={overlayRef}
      onKeyDownCapture={onKeyDownCapture}
      onWheel={onWheel}
      onPinch={onPinch}
    >
      <div className="absolute inset-0 flex items-center justify-center" style={{ touchAction: 'none' }} {...pan}>
        <div style={{ transform: `translate(${view.pan.x}px, ${view.pan.y}px) scale(${view.zoom})` }}>
          {mode === 'video' ? (
            <VideoPlayer
              src={displayAddress}
              videoRef={workbench.videoRef}
              autoPlay
              crossOrigin={props.crossOrigin}
              testId={TEST_IDS.mediaWorkbenchVideo}
              className="rounded-lg"
              videoClassName="block object-contain"
              videoStyle={{
                maxWidth: windowSize.width * VIDEO_LIMITS.width,
                maxHeight: windowSize.height * videoHeight,
              }}
              overlay={
                videoBox && (
                  <DrawSurface
                    workbench={workbench}
                    box={videoBox}
                    className={`absolute top-0 left-0 ${workbench.layers.drawing.isDrawMode ? '' : 'pointer-events-none'}`}
                    style={videoBox}
                  />
                )
              }
              playbackRange={clip.on ? { startSeconds: clip.start, endSeconds: clip.end } : null}
              onCaptureFrame={props.canCaptureFrames ? workbench.captureStillFrame : undefined}
              onCurrentTimeChange={workbench.onVideoTime}
              onDurationChange={workbench.onVideoDuration}
              onLoadedMetadata={(video) => {
                if (video.videoWidth > 0 && video.videoHeight > 0) {
                  workbench.setNaturalSize({ width: video.videoWidth, height: video.videoHeight });
                }
              }}
            />
          ) : (
            <TheImage workbench={workbench} displayAddress={displayAddress} windowSize={windowSize} />
          )}
        </div>
      </div>
      {showPanels && (
        <>
          <TopBar workbench={workbench} onDownload={() => void workbench.download()} />
          {workbench.infoOpen && (
            <InfoPopup
              workbench={workbench}
              node={props.node}
              formatLabel={props.formatLabel}
              sizeLabel={props.sizeLabel}
            />
          )}
          {mode === 'image' && workbench.isImageNode && workbench.cropOn && <CropControls workbench={workbench} />}
          {workbench.sideBarsVisible && (
            <>
              <LeftTools workbench={workbench} />
              <LayerPanel workbench={workbench} baseAddress={displayAddress} />
            </>
          )}
          {trimmedNote && workbench.sideBarsVisible && (
            <div
              data-testid={TEST_IDS.mediaWorkbenchNote}
              className={`${panel} absolute top-20 right-4 w-60 p-3 text-[12px]`}
            >
              <div className="mb-1 font-medium">Note 备注</div>
              <p className="mb-2 whitespace-pre-wrap opacity-80">{trimmedNote}</p>
              <button
                type="button"
                className={`${barButton} bg-white/10`}
                onClick={() => workbench.appendNoteToPrompt(trimmedNote)}
              >
                加入编辑提示词
              </button>
            </div>
          )}
          {!clip.on && <BottomBar {...props} />}
          {workbench.editorOpen && !clip.on && (
            <div
              data-testid={TEST_IDS.mediaWorkbenchEditorCard}
              className={`${panel} absolute bottom-20 left-1/2 w-[min(640px,80vw)] -translate-x-1/2 p-3`}
            >
              <div data-testid={TEST_IDS.mediaWorkbenchPromptInput}>{props.promptEditor}</div>
            </div>
          )}
        </>
      )}
      {mode === 'video' && clip.on && (
        <div className="absolute inset-x-4 bottom-4" style={{ zIndex: Z_INDEX.mediaWorkbenchPopover }}>
          <Suspense fallback={null}>
            <LazyVideoTrimEditor
              source={displayAddress}
              duration={clip.duration}
              currentTime={clip.currentTime}
              startSeconds={clip.start}
              endSeconds={clip.end}
              isProcessing={clip.busy}
              stillFrameMarkers={workbench.stillFrameMarkers}
              onChange={workbench.setClipRange}
              onSeek={workbench.seekVideo}
              onPreview={workbench.previewClip}
              onReset={workbench.resetClip}
              onComplete={() => void workbench.createVideoClipFromTrim()}
              onCreateStillFrame={() =>
                void workbench.captureStillFrame().catch((error: Error) => workbench.showError(error))
              }
              onClose={workbench.closeClipTool}
            />
          </Suspense>
        </div>
      )}
    </MediaWorkbenchPortal>
  );
}
