// The body of image, video, audio and 3D cards: the media when it can be shown, else what is
// happening with its preview.
import { Box, Brush, Image as ImageIcon, LoaderCircle, Music, Video } from 'lucide-react';
import type { ReactNode, Ref, SyntheticEvent } from 'react';
import type { CanvasNode } from '../canvas/model';
import type { Translate } from '../foundation/translate';
import { TEST_IDS } from '../foundation/testIds';
import { isWebAddress, MEDIA_PREVIEW_RETRY_DELAYS_MS, videoCrossOrigin } from '../media-views/mediaSourceRules';
import { captureVideoFrame } from '../media-views/videoPlayback';
import { AudioPlayer } from '../media-views/AudioPlayer';
import { DoodleLayerStack } from '../media-views/DoodleLayerStack';
import { VideoPlayer } from '../media-views/VideoPlayer';
import type { MediaSource } from '../media-views/useMediaSource';
import { isGeneratedNode } from './cardModel';
import type { NodeCardProps } from './nodeCardProps';
import { fitMediaDisplaySize } from '../canvas/mediaSize';

export interface NodeMediaContentProps {
  node: CanvasNode;
  type: string;
  isDoodle: boolean;
  width: number;
  height: number;
  media: MediaSource;
  t: Translate;
  showToast: NodeCardProps['showToast'];
  onResize: NodeCardProps['onResize'];
  onUpdateNode: NodeCardProps['onUpdateNode'];
  onCreateStillFrame?: NodeCardProps['onCreateStillFrame'];
  /** The picture is shown mirrored while the workbench flips it. */
  mirror?: 'horizontal' | 'vertical' | null;
  projectId: string;
  isLight: boolean;
  /** Drawn above an audio node's player: its track switcher. */
  audioTracks?: ReactNode;
  /** The video node's player, for the note's annotated copy of its current frame. */
  videoRef?: Ref<HTMLVideoElement>;
}

/** The toast of a preview that failed for good; none for generated nodes, which say so themselves. */
export function previewFailureToast(node: CanvasNode, media: MediaSource, t: Translate): string | null {
  const retryLeft = media.shouldRetryPreview && media.mediaRetryAttempt < MEDIA_PREVIEW_RETRY_DELAYS_MS.length;
  if (retryLeft || media.isPreparingStableWebPreview || isGeneratedNode(node)) return null;
  return `${t('mediaImportPreviewUnavailable')}: ${t('mediaImportFileImported')}`;
}

function Preparing({ text }: { text: string }) {
  return (
    <div className="flex flex-col items-center gap-2 text-[12px] opacity-75">
      <LoaderCircle size={22} className="animate-spin" />
      <span>{text}</span>
    </div>
  );
}

function RetryButton({ onClick }: { onClick: () => void }) {
  return (
    <button
      type="button"
      className="rounded border border-current px-2 py-0.5 text-[11px] opacity-80 hover:opacity-100"
      onClick={(event) => {
        event.stopPropagation();
        onClick();
      }}
    >
      重试预览
    </button>
  );
}

const centred = 'flex h-full w-full flex-col items-center justify-center gap-2 text-center';

export function NodeMediaContent({
  node,
  type,
  isDoodle,
  width,
  height,
  media,
  t,
  showToast,
  onResize,
  onUpdateNode,
  onCreateStillFrame,
  mirror = null,
  projectId,
  isLight,
  audioTracks,
  videoRef,
}: NodeMediaContentProps) {
  // While the downloaded copy of a web picture or sound is prepared the address itself is not
  // loaded: that would be a second transfer, and after a reload a request the cache makes needless.
  // A video keeps its address meanwhile; its stable preview is another address, not a copy.
  const source = type !== 'video' && media.isPreparingStableWebPreview ? null : media.effectiveMediaSrc;
  const percent = media.stableWebPreviewProgress ?? 0;
  const failed = (kind: 'image' | 'video') => {
    media.schedulePreviewRetry(kind);
    const message = previewFailureToast(node, media, t);
    if (message) showToast(message);
  };

  if (type === '3d') {
    return (
      <div className={centred}>
        <Box size={28} />
        <span className="text-[14px] font-medium">3D</span>
        <span className="text-[11px] opacity-60">功能后续加入</span>
      </div>
    );
  }

  if (type === 'image') {
    const onLoad = (event: SyntheticEvent<HTMLImageElement>) => {
      media.markPreviewLoaded('image');
      if (!node.autoFitImageOnLoad) return;
      const picture = event.currentTarget;
      const fitted = fitMediaDisplaySize(picture.naturalWidth, picture.naturalHeight, Math.min(width, height));
      onResize(node.id, fitted.width, fitted.height);
      onUpdateNode(node.id, { autoFitImageOnLoad: undefined });
    };
    const badge = isDoodle && (
      <span
        data-testid={TEST_IDS.doodleNodeBadge}
        className="pointer-events-none absolute bottom-2 left-2 rounded bg-black/55 px-1.5 py-0.5 text-[10px] text-white"
      >
        {`${t('doodle')} · 双击编辑`}
      </span>
    );
    if (source && !media.imageLoadFailed) {
      return (
        <>
          <img
            src={source}
            alt=""
            draggable={false}
            className="h-full w-full object-contain"
            style={mirror ? { transform: mirror === 'horizontal' ? 'scaleX(-1)' : 'scaleY(-1)' } : undefined}
            onLoad={onLoad}
            onError={() => failed('image')}
          />
          <DoodleLayerStack layers={node.doodleLayers} mirror={mirror} />
          {badge}
        </>
      );
    }
    const Icon = isDoodle ? Brush : ImageIcon;
    return (
      <div className={centred}>
        {media.isPreparingStableWebPreview ? (
          <Preparing text={`正在准备图片预览 ${percent}%`} />
        ) : (
          <>
            <Icon size={28} className="opacity-60" />
            {media.imageLoadFailed && media.stableWebPreviewError && (
              <RetryButton onClick={media.retryStableWebPreview} />
            )}
          </>
        )}
        {badge}
      </div>
    );
  }

  if (type === 'video') {
    if (source?.startsWith('data:image/')) {
      return <img src={source} alt="" draggable={false} className="h-full w-full object-cover" />;
    }
    if (source && !media.videoLoadFailed) {
      const crossOrigin = videoCrossOrigin(source, media.stableWebPreviewError, media.mediaRetryAttempt);
      // a web video that lost its cross-origin mode gives no frames back
      const framesReadable = !isWebAddress(source) || crossOrigin === 'anonymous';
      const onCaptureFrame =
        onCreateStillFrame && framesReadable
          ? async (seconds: number, video: HTMLVideoElement) => {
              await onCreateStillFrame(node.id, await captureVideoFrame(video, seconds));
            }
          : undefined;
      return (
        <VideoPlayer
          src={source}
          videoRef={videoRef}
          compact
          initiallyMuted
          crossOrigin={crossOrigin}
          className="h-full w-full"
          onCaptureFrame={onCaptureFrame}
          overlay={<DoodleLayerStack layers={node.doodleLayers} fit="cover" />}
          onLoadedData={() => media.markPreviewLoaded('video')}
          onError={() => failed('video')}
        />
      );
    }
    if (media.isPreparingStableWebPreview) {
      return (
        <div className={centred}>
          <Preparing text={`正在准备视频预览 ${percent}%`} />
        </div>
      );
    }
    const generatedButHidden = media.videoLoadFailed && isGeneratedNode(node) && !!node.content;
    const opened = media.resolvedMediaSrc;
    return (
      <div className={centred}>
        <Video size={28} className="opacity-60" />
        {generatedButHidden && (
          <>
            <span className="text-[12px] font-medium">生成完成</span>
            <span className="px-3 text-[11px] opacity-70">
              {media.stableWebPreviewError
                ? `预览准备失败：${media.stableWebPreviewError}`
                : '当前视频无法直接内嵌预览。'}
            </span>
            <div className="flex gap-2">
              <RetryButton onClick={media.retryStableWebPreview} />
              <button
                type="button"
                disabled={!opened}
                className="rounded border border-current px-2 py-0.5 text-[11px] opacity-80 hover:opacity-100"
                onClick={(event) => {
                  event.stopPropagation();
                  if (opened) window.open(opened, '_blank', 'noopener,noreferrer');
                }}
              >
                打开视频
              </button>
            </div>
          </>
        )}
      </div>
    );
  }

  // audio
  if (source && !media.audioLoadFailed) {
    return (
      <div className="flex h-full w-full flex-col justify-between p-3">
        <span data-testid={TEST_IDS.canvasAudioDragHandle} className="cursor-grab text-[12px] opacity-70 select-none">
          拖拽音频节点
        </span>
        {audioTracks}
        <AudioPlayer
          src={source}
          isLight={isLight}
          projectId={projectId}
          onLoadedData={() => media.markPreviewLoaded('audio')}
          onError={() => media.schedulePreviewRetry('audio')}
        />
      </div>
    );
  }
  if (media.audioLoadFailed) {
    const generated = isGeneratedNode(node);
    return (
      <div className={centred}>
        {media.isPreparingStableWebPreview ? (
          <Preparing text={`正在准备音频预览 ${percent}%`} />
        ) : (
          <>
            <span className="text-[12px] font-medium">预览加载失败</span>
            <span className="px-3 text-[11px] opacity-70">
              {generated ? '音频已生成，可重试预览或使用下载按钮' : '音频已导入，可使用下载按钮'}
            </span>
            {generated && media.stableWebPreviewError && <RetryButton onClick={media.retryStableWebPreview} />}
          </>
        )}
        {audioTracks}
      </div>
    );
  }
  return (
    <div className={centred}>
      <Music size={28} className="opacity-60" />
      {audioTracks}
    </div>
  );
}
