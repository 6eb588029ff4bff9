// The registry of temporary previews: what to show for a stored reference while its own file may
// not render yet. Lives as long as the page's workspace; nothing of it is saved.
import type { ImportedMedia, RenderProbeResult } from './importedMedia';
import type { MediaKind } from './mediaKinds';
import { probeMediaRender } from './mediaProbe';
import { revokeMediaObjectUrl } from '../foundation/objectUrls';

export interface RuntimeMediaPreview {
  /** A `blob:` address while the import's temporary copy is in use, later the disk address. */
  previewUrl: string;
  resolvedUrl: string;
  probeResult: RenderProbeResult;
  type: MediaKind;
}

export type RuntimeMediaPreviewMap = ReadonlyMap<string, RuntimeMediaPreview>;

export interface RuntimePreviewRegistry {
  register(projectId: string, media: ImportedMedia): void;
  get(projectId: string, relativePath: string): RuntimeMediaPreview | null;
  getUrl(projectId: string, relativePath: string): string | null;
  /** The current map; a new object after every change. */
  snapshot(): RuntimeMediaPreviewMap;
  subscribe(listener: () => void): () => void;
  /** Revokes every `blob:` preview and empties the registry; late probe results are dropped. */
  dispose(): void;
}

export interface RuntimePreviewDependencies {
  probe?: (url: string, kind: MediaKind) => Promise<void>;
  revoke?: (url: string) => void;
}

export const runtimePreviewKey = (projectId: string, relativePath: string) => `${projectId}:${relativePath}`;

const isBlobUrl = (url: string) => url.startsWith('blob:');

/** Images and audio move to their disk file once it renders; videos keep their preview for the page's life. */
const awaitsDiskFile = (entry: RuntimeMediaPreview) =>
  entry.type !== 'video' &&
  isBlobUrl(entry.previewUrl) &&
  entry.previewUrl !== entry.resolvedUrl &&
  entry.probeResult === 'preview';

export function createRuntimePreviewRegistry(dependencies: RuntimePreviewDependencies = {}): RuntimePreviewRegistry {
  const probe = dependencies.probe ?? probeMediaRender;
  const revoke = dependencies.revoke ?? revokeMediaObjectUrl;
  let entries: Map<string, RuntimeMediaPreview> = new Map();
  // every change counts; a probe answers only into the registry state it started from
  let changes = 0;
  const listeners = new Set<() => void>();

  const commit = (next: Map<string, RuntimeMediaPreview>) => {
    entries = next;
    changes += 1;
    for (const listener of [...listeners]) listener();
    startUpgradeProbes();
  };

  function startUpgradeProbes() {
    const startedAt = changes;
    for (const [key, entry] of entries) {
      if (!awaitsDiskFile(entry)) continue;
      probe(entry.resolvedUrl, entry.type).then(
        () => {
          if (changes !== startedAt) return;
          const current = entries.get(key);
          if (!current || current.previewUrl === current.resolvedUrl) return;
          const next = new Map(entries);
          next.set(key, { ...current, previewUrl: current.resolvedUrl, probeResult: 'disk' });
          if (isBlobUrl(current.previewUrl)) revoke(current.previewUrl);
          commit(next);
        },
        () => undefined,
      );
    }
  }

  return {
    register(projectId, media) {
      if (!media.relativePath || (!media.previewUrl && !media.resolvedUrl)) return;
      const key = runtimePreviewKey(projectId, media.relativePath);
      const previewUrl = media.previewUrl || media.resolvedUrl;
      const probeResult = media.renderProbe ?? 'disk';
      const existing = entries.get(key);
      if (
        existing &&
        existing.previewUrl === previewUrl &&
        existing.resolvedUrl === media.resolvedUrl &&
        existing.probeResult === probeResult
      ) {
        return;
      }
      if (existing && isBlobUrl(existing.previewUrl) && existing.previewUrl !== previewUrl) revoke(existing.previewUrl);
      const next = new Map(entries);
      next.set(key, { previewUrl, resolvedUrl: media.resolvedUrl, probeResult, type: media.type });
      commit(next);
    },
    get: (projectId, relativePath) => entries.get(runtimePreviewKey(projectId, relativePath)) ?? null,
    getUrl(projectId, relativePath) {
      if (!relativePath) return null;
      return entries.get(runtimePreviewKey(projectId, relativePath))?.previewUrl ?? null;
    },
    snapshot: () => entries,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    dispose() {
      for (const entry of entries.values()) if (isBlobUrl(entry.previewUrl)) revoke(entry.previewUrl);
      entries = new Map();
      changes += 1;
      for (const listener of [...listeners]) listener();
    },
  };
}
