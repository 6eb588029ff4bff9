// The trusted-asset badge of image and video nodes and the panel it opens.
import { AlertTriangle, ShieldCheck, X } from 'lucide-react';
import { useRef } from 'react';
import { createPortal } from 'react-dom';
import { TEST_IDS } from '../foundation/testIds';
import { Z_INDEX } from '../foundation/zIndex';
import type { CanvasNode } from '../canvas/model';
import type { TrustedAssetController } from './useTrustedAsset';
import {
  PANEL_HEIGHT,
  PANEL_WIDTH,
  routeLabelOf,
  trustedAssetModels,
  TRUSTED_ASSET_PANEL_TEXTS as TEXTS,
  type TrustedAssetModelId,
} from './trustedAssetRules';

const BADGE_SIZE = 28;
const ALWAYS_SHOWN = new Set(['ready', 'pending', 'failed']);

export function TrustedAssetBadge({ node, controller }: { node: CanvasNode; controller: TrustedAssetController }) {
  const badge = useRef<HTMLButtonElement>(null);
  const status = node.mediaCertificationStatus;
  const ready = status === 'ready';
  const failed = status === 'failed';
  // Otherwise shown only while the pointer is over the card (its root is the hover group).
  const visibility = ALWAYS_SHOWN.has(status ?? '') || controller.open ? '' : 'opacity-0 group-hover:opacity-100';
  const colour = ready ? 'bg-emerald-500 text-white' : failed ? 'bg-red-500 text-white' : 'bg-black/55 text-white';
  return (
    <>
      <button
        ref={badge}
        type="button"
        data-testid={TEST_IDS.canvasNodeCertificationBadge}
        aria-label={TEXTS.badgeLabel}
        title={ready ? TEXTS.badgeReady : TEXTS.badgeIdle}
        className={`absolute top-2 left-2 flex items-center justify-center rounded-full transition-opacity ${colour} ${visibility}`}
        style={{ width: BADGE_SIZE, height: BADGE_SIZE }}
        onMouseDown={(event) => event.stopPropagation()}
        onClick={(event) => {
          event.stopPropagation();
          controller.toggle(() => badge.current?.getBoundingClientRect());
        }}
      >
        {failed ? <AlertTriangle size={14} /> : <ShieldCheck size={14} />}
      </button>
      {controller.open && createPortal(<TrustedAssetPanel node={node} controller={controller} />, document.body)}
    </>
  );
}

function mainButton(node: CanvasNode, controller: TrustedAssetController): { label: string; run: () => unknown } {
  if (controller.busy) return { label: TEXTS.busy, run: () => undefined };
  if (node.mediaCertificationStatus === 'pending' && node.mediaCertificationAssetId) {
    return { label: TEXTS.refresh, run: () => controller.refreshTrustedAsset() };
  }
  const label =
    node.mediaCertificationStatus === 'ready'
      ? TEXTS.reupload
      : controller.moderation === 'skip'
        ? TEXTS.uploadSkip
        : TEXTS.upload;
  return { label, run: () => controller.submitTrustedAsset() };
}

function TrustedAssetPanel({ node, controller }: { node: CanvasNode; controller: TrustedAssetController }) {
  const { route, busy } = controller;
  const main = mainButton(node, controller);
  const routeLine = route.loading
    ? TEXTS.routeLoading
    : route.enabled
      ? `${TEXTS.routePrefix}${route.routeLabel || route.routeId || routeLabelOf(route)}`
      : TEXTS.routeDisabled;
  const stop = (event: { stopPropagation: () => void }) => event.stopPropagation();
  return (
    <div
      data-testid={TEST_IDS.canvasNodeCertificationPanel}
      className="fixed flex flex-col gap-3 overflow-y-auto rounded-xl bg-neutral-900 p-4 text-xs text-neutral-100 shadow-2xl"
      style={{
        left: controller.position.left,
        top: controller.position.top,
        width: PANEL_WIDTH,
        height: PANEL_HEIGHT,
        zIndex: Z_INDEX.trustedAssetPanel,
      }}
      onMouseDown={stop}
      onPointerDown={stop}
      onClick={stop}
    >
      <div className="flex items-start justify-between gap-2">
        <div>
          <div className="text-sm font-semibold">{TEXTS.title}</div>
          <p className="mt-1 text-neutral-400">{TEXTS.intro}</p>
        </div>
        <button type="button" aria-label={TEXTS.close} onClick={controller.close}>
          <X size={14} />
        </button>
      </div>
      <label className="flex flex-col gap-1">
        <span>{TEXTS.forModel}</span>
        <select
          className="rounded bg-neutral-800 px-2 py-1"
          value={controller.boundModel}
          onChange={(event) => controller.setBoundModel(event.target.value as TrustedAssetModelId)}
        >
          {trustedAssetModels.map((model) => (
            <option key={model.id} value={model.id}>
              {model.label}
            </option>
          ))}
        </select>
      </label>
      <p>{routeLine}</p>
      {route.strategies.length > 0 && (
        <div className="flex flex-col gap-1">
          <span>{TEXTS.moderation}</span>
          <div className="flex gap-2">
            {route.strategies.map((strategy) => (
              <button
                key={strategy}
                type="button"
                aria-pressed={controller.moderation === strategy}
                className={`rounded px-2 py-1 ${controller.moderation === strategy ? 'bg-blue-600' : 'bg-neutral-800'}`}
                onClick={() => controller.setModeration(strategy)}
              >
                {strategy === 'skip' ? TEXTS.skip : TEXTS.standard}
              </button>
            ))}
          </div>
          {controller.moderation === 'skip' && <p className="text-amber-400">{TEXTS.skipNote}</p>}
        </div>
      )}
      <button
        type="button"
        className="rounded bg-blue-600 px-3 py-2 disabled:opacity-50"
        disabled={busy || route.loading || !route.enabled}
        onClick={() => void main.run()}
      >
        {main.label}
      </button>
      {controller.manualEntry && (
        <div className="flex gap-2">
          <input
            autoFocus
            className="min-w-0 flex-1 rounded bg-neutral-800 px-2 py-1"
            placeholder={TEXTS.manualPlaceholder}
            aria-label={TEXTS.manualLabel}
            value={controller.inputText}
            onChange={(event) => controller.setTypedId(event.target.value)}
          />
          <button
            type="button"
            className="rounded bg-neutral-700 px-2 py-1 disabled:opacity-50"
            disabled={busy || !route.enabled}
            onClick={() => void controller.bindTyped()}
          >
            {TEXTS.manualSubmit}
          </button>
        </div>
      )}
      {node.mediaCertificationMessage && (
        <p className={node.mediaCertificationStatus === 'failed' ? 'text-red-400' : 'text-amber-400'}>
          {node.mediaCertificationMessage}
        </p>
      )}
      <div className="mt-auto flex items-center justify-between gap-2 text-neutral-400">
        <span>{TEXTS.footer}</span>
        <div className="flex gap-2">
          {node.mediaCertificationAssetId && (
            <button type="button" onClick={controller.release}>
              {TEXTS.release}
            </button>
          )}
          {!controller.manualEntry && (
            <button type="button" onClick={() => controller.setManualEntry(true)}>
              {TEXTS.manualOn}
            </button>
          )}
        </div>
      </div>
    </div>
  );
}
