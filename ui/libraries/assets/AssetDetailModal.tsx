// The detail dialog of one asset: its preview on the left, name, type and the editable prompt and
// description on the right, and the apply-to-canvas action.
import { useBlockingDialog } from '../../foundation/blockingDialog';
import { Music, X } from 'lucide-react';
import { useRef, useState } from 'react';
import { Z_INDEX } from '../../foundation/zIndex';
import { isDesktopShell } from '../../shell';
import type { AssetRecord } from './assetRecords';
import { ASSET_TEXTS, ASSET_TYPE_LABELS } from './assetTexts';
import type { AssetMetadataPatch } from './useAssetLibrary';
import { mediaAddressOf, type GetRuntimeMediaPreviewUrl, type ResolveNodeContent } from './assetViewParts';
import { ownEntry } from '../../foundation/ownEntry';
import { useDismissOnEscape } from '../../foundation/useDismissOnEscape';

export const ASSET_DETAIL_TEST_ID = 'asset-detail-modal';

const WEB_ADDRESS = /^https?:\/\//i;

export interface AssetDetailModalProps {
  isLight: boolean;
  asset: AssetRecord;
  currentProjectId: string;
  assetVideoThumbnail: string | null | undefined;
  getRuntimeMediaPreviewUrl: GetRuntimeMediaPreviewUrl;
  resolveNodeContent: ResolveNodeContent;
  updateAssetMetadata(id: string, patch: AssetMetadataPatch): void;
  onApplyToCanvas(): void;
  onClose(): void;
}

function VideoPreview({ address, poster }: { address: string; poster: string | null | undefined }) {
  const [failedAddress, setFailedAddress] = useState<string | null>(null);
  if (failedAddress !== address) {
    return (
      <video
        src={address}
        poster={poster ?? undefined}
        controls
        muted
        playsInline
        preload="metadata"
        className="max-h-full max-w-full rounded-2xl"
        onError={() => setFailedAddress(address)}
      />
    );
  }
  // the desktop hands only web addresses to the browser
  const canOpen = !isDesktopShell() || WEB_ADDRESS.test(address);
  return (
    <div className="flex flex-col items-center gap-2 p-6 text-center">
      <p className="text-sm font-medium">{ASSET_TEXTS.videoUnavailable}</p>
      <p className="text-xs opacity-70">{ASSET_TEXTS.videoUnavailableHint}</p>
      {canOpen && (
        <button
          type="button"
          className="rounded-full bg-white/15 px-3 py-1.5 text-xs"
          onClick={() => window.open(address, '_blank', 'noopener,noreferrer')}
        >
          {ASSET_TEXTS.openVideo}
        </button>
      )}
    </div>
  );
}

export function AssetDetailModal(props: AssetDetailModalProps) {
  const blockingRef = useRef<HTMLDivElement>(null);
  useBlockingDialog(blockingRef);
  useDismissOnEscape(props.onClose);
  const { isLight, asset, currentProjectId } = props;
  const address =
    asset.type === 'text'
      ? null
      : mediaAddressOf(asset.data, currentProjectId, props.getRuntimeMediaPreviewUrl, props.resolveNodeContent);
  const box = isLight ? 'bg-black/[0.04] border-black/10' : 'bg-white/[0.05] border-white/10';
  const field = `min-h-28 w-full resize-none rounded-xl border bg-transparent p-2.5 text-sm outline-none ${box}`;

  let preview;
  if (asset.type === 'text') {
    preview = (
      <p
        className="w-full p-6 text-sm leading-relaxed whitespace-pre-wrap"
        style={{ display: '-webkit-box', WebkitLineClamp: 16, WebkitBoxOrient: 'vertical', overflow: 'hidden' }}
      >
        {asset.data}
      </p>
    );
  } else if (asset.type === 'image' && address) {
    preview = <img src={address} alt={asset.name} className="max-h-full max-w-full object-contain" />;
  } else if (asset.type === 'video' && address) {
    preview = <VideoPreview address={address} poster={props.assetVideoThumbnail} />;
  } else {
    preview = <Music size={40} aria-hidden="true" className="opacity-60" />;
  }

  return (
    <div
      ref={blockingRef}
      className="fixed inset-0 flex items-center justify-center bg-black/45"
      style={{ zIndex: Z_INDEX.smallDialogBackdrop }}
      onMouseDown={(event) => event.stopPropagation()}
      onClick={props.onClose}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-label={asset.name}
        data-testid={ASSET_DETAIL_TEST_ID}
        className={`flex overflow-hidden rounded-[28px] shadow-2xl ${
          isLight ? 'bg-white text-neutral-900' : 'bg-neutral-900 text-neutral-100'
        }`}
        style={{ width: 960, maxWidth: '88vw', maxHeight: '88vh', zIndex: Z_INDEX.smallDialog }}
        onClick={(event) => event.stopPropagation()}
      >
        <div className={`flex min-w-0 flex-1 items-center justify-center overflow-hidden ${box}`}>{preview}</div>
        <div className="flex shrink-0 flex-col gap-3 overflow-y-auto p-6" style={{ width: 340 }}>
          <div className="flex items-start gap-2">
            <div className="min-w-0 flex-1">
              <h2 className="truncate font-semibold" style={{ fontSize: 22 }}>
                {asset.name}
              </h2>
              <p className="text-xs opacity-60">{ownEntry(ASSET_TYPE_LABELS, asset.type) ?? asset.type}</p>
            </div>
            <button
              type="button"
              title={ASSET_TEXTS.close}
              aria-label={ASSET_TEXTS.close}
              className="rounded-full p-1.5 hover:bg-white/10"
              onClick={props.onClose}
            >
              <X size={16} aria-hidden="true" />
            </button>
          </div>
          <label className="flex flex-col gap-1.5 text-xs font-medium">
            {ASSET_TEXTS.promptBox}
            <textarea
              className={field}
              value={asset.prompt ?? ''}
              placeholder={ASSET_TEXTS.promptPlaceholder}
              onChange={(event) => props.updateAssetMetadata(asset.id, { prompt: event.target.value })}
            />
          </label>
          <label className="flex flex-col gap-1.5 text-xs font-medium">
            {ASSET_TEXTS.descriptionBox}
            <textarea
              className={field}
              value={asset.description ?? ''}
              placeholder={ASSET_TEXTS.descriptionPlaceholder}
              onChange={(event) => props.updateAssetMetadata(asset.id, { description: event.target.value })}
            />
          </label>
          <button
            type="button"
            className={`mt-auto rounded-full py-2.5 text-sm font-medium ${
              isLight ? 'bg-neutral-900 text-white' : 'bg-white text-black'
            }`}
            onClick={() => {
              props.onApplyToCanvas();
              props.onClose();
            }}
          >
            {ASSET_TEXTS.apply}
          </button>
        </div>
      </div>
    </div>
  );
}
