// What an import answers and what it takes.
import type { MediaReference } from './mediaReferences';
import type { MediaKind } from './mediaKinds';

export type RenderProbeResult = 'preview' | 'disk';
export type ImportedPreviewStatus = 'ready' | 'degraded';

export interface ImportedMedia {
  type: MediaKind;
  /** What the node stores as its content. */
  relativePath: MediaReference;
  /** The display address of `relativePath`. */
  resolvedUrl: string;
  /** The temporary address proven to render, when it is shown instead of `resolvedUrl`. */
  previewUrl: string | null;
  renderProbe: RenderProbeResult;
  /** Kept somewhere that outlives the page: project file, browser media store or cloud address. */
  persisted: boolean;
  mimeType: string;
  name: string;
  /** Absent for imports of existing content. */
  sizeBytes?: number;
  /** Node size to use. */
  width: number;
  height: number;
  /** Seconds; videos only, when finite. */
  duration?: number;
  /** Reduced "w:h"; absent for audio. */
  aspectRatio?: string;
  /** "degraded": stored and renders, but could not be measured. */
  previewStatus: ImportedPreviewStatus;
}

export type MediaImportSource =
  | { kind: 'file'; file: File }
  | { kind: 'path'; path: string }
  | { kind: 'content'; content: MediaReference; name: string; type?: string; mimeType?: string; previewUrl?: string };

export interface MediaImportOptions {
  /** Browser only: keep a browser-store copy first, so a failed cloud upload loses nothing. */
  localFirst?: boolean;
}
