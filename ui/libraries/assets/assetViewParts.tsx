// Pieces the asset popup, browser and detail dialog share: the media address of an asset, its
// preview, the category chips and the guarded insert.
import { FileText, Image as ImageIcon, Music, Video, type LucideIcon } from 'lucide-react';
import type { CSSProperties, ReactNode } from 'react';
import type { AssetRecord } from './assetRecords';
import type { RunGuarded } from '../../foundation/runGuarded';

export type GetRuntimeMediaPreviewUrl = (projectId: string, reference: string) => string | null;
export type ResolveNodeContent = (projectId: string, reference: string) => string;

/** The runtime preview of a media reference, else its resolved address; null when neither exists. */
export function mediaAddressOf(
  reference: string,
  projectId: string,
  getRuntimeMediaPreviewUrl: GetRuntimeMediaPreviewUrl,
  resolveNodeContent?: ResolveNodeContent,
): string | null {
  if (typeof reference !== 'string' || reference === '') return null;
  const preview = getRuntimeMediaPreviewUrl(projectId, reference);
  if (preview) return preview;
  if (!resolveNodeContent) return null;
  try {
    return resolveNodeContent(projectId, reference) || null;
  } catch {
    // a reference the resolver refuses shows the item's icon
    return null;
  }
}

export interface AssetInsertDeps {
  runGuarded: RunGuarded;
  insertAssetAtViewportCenter(asset: AssetRecord): unknown;
  getMediaImportMessage(error: unknown): string;
  showToast(message: string): void;
  /** The text a failing text asset shows: the unreadable-source message. */
  textFailureMessage: string;
}

export function insertAssetGuarded(asset: AssetRecord, label: string, deps: AssetInsertDeps) {
  return deps.runGuarded(label, () => deps.insertAssetAtViewportCenter(asset), {
    suppressToast: true,
    onError: (error) =>
      deps.showToast(asset.type === 'text' ? deps.textFailureMessage : deps.getMediaImportMessage(error)),
  });
}

const ICONS: Readonly<Record<string, LucideIcon>> = { text: FileText, image: ImageIcon, video: Video, audio: Music };

export function AssetTypeIcon({ type, size }: { type: string; size: number }) {
  const Icon = Object.hasOwn(ICONS, type) ? ICONS[type] : Music;
  return <Icon size={size} aria-hidden="true" />;
}

const clampStyle = (lines: number): CSSProperties => ({
  display: '-webkit-box',
  WebkitLineClamp: lines,
  WebkitBoxOrient: 'vertical',
  overflow: 'hidden',
});

function IconAndName({ type, name, children }: { type: string; name: string; children?: ReactNode }) {
  return (
    <div className="flex h-full w-full flex-col items-center justify-center gap-1.5 p-2 text-center opacity-80">
      <AssetTypeIcon type={type} size={22} />
      {children ?? (
        <span className="w-full truncate text-xs" title={name}>
          {name}
        </span>
      )}
    </div>
  );
}

export interface AssetPreviewProps {
  asset: AssetRecord;
  /** the media address (runtime preview or resolved), for images and video posters */
  address: string | null;
  thumbnail: string | null | undefined;
  textLines: number;
  fit: 'contain' | 'cover';
}

/** A tile's picture of the asset: text, image, video still or an icon. */
export function AssetPreview({ asset, address, thumbnail, textLines, fit }: AssetPreviewProps) {
  if (asset.type === 'text') {
    return (
      <IconAndName type="text" name={asset.name}>
        {asset.data ? (
          <span className="w-full text-left text-xs leading-snug break-words" style={clampStyle(textLines)}>
            {asset.data}
          </span>
        ) : undefined}
      </IconAndName>
    );
  }
  const picture = asset.type === 'image' ? address : asset.type === 'video' ? thumbnail : null;
  if (picture) {
    return (
      <img
        src={picture}
        alt={asset.name}
        draggable={false}
        className="h-full w-full"
        style={{ objectFit: fit, pointerEvents: 'none' }}
      />
    );
  }
  return <IconAndName type={asset.type} name={asset.name} />;
}

export function CategoryChips(props: {
  isLight: boolean;
  categories: readonly string[];
  selected: string;
  onSelect(category: string): void;
}) {
  const { isLight } = props;
  return (
    <div className="flex flex-wrap gap-1.5" role="group">
      {props.categories.map((category) => {
        const active = category === props.selected;
        const colors = active
          ? isLight
            ? 'bg-neutral-900 text-white'
            : 'bg-white text-black'
          : isLight
            ? 'bg-black/5 text-neutral-700 hover:bg-black/10'
            : 'bg-white/8 text-neutral-300 hover:bg-white/15';
        return (
          <button
            key={category}
            type="button"
            aria-pressed={active}
            className={`rounded-full px-2.5 py-1 text-xs ${colors}`}
            onClick={() => props.onSelect(category)}
          >
            {category}
          </button>
        );
      })}
    </div>
  );
}

/** Hover buttons of a tile: their presses must not start the library drag. */
export const keepPressFromDrag = {
  onPointerDown: (event: { stopPropagation(): void }) => event.stopPropagation(),
  onMouseDown: (event: { stopPropagation(): void }) => event.stopPropagation(),
};
