// The workspace root's hold on the registry of temporary previews: created once, emptied (and its
// `blob:` previews revoked) when the root unmounts. The callbacks are stable.
import { useEffect, useState, useSyncExternalStore } from 'react';
import type { ImportedMedia } from './importedMedia';
import { createRuntimePreviewRegistry, type RuntimeMediaPreview, type RuntimeMediaPreviewMap } from './runtimePreviews';

export interface RuntimeMediaPreviews {
  runtimeMediaPreviews: RuntimeMediaPreviewMap;
  registerRuntimeMediaPreview: (projectId: string, media: ImportedMedia) => void;
  getRuntimeMediaPreview: (projectId: string, relativePath: string) => RuntimeMediaPreview | null;
  getRuntimeMediaPreviewUrl: (projectId: string, relativePath: string) => string | null;
}

export function useRuntimeMediaPreviews(): RuntimeMediaPreviews {
  const [handle] = useState(() => {
    const registry = createRuntimePreviewRegistry();
    return {
      registry,
      callbacks: {
        registerRuntimeMediaPreview: registry.register,
        getRuntimeMediaPreview: registry.get,
        getRuntimeMediaPreviewUrl: registry.getUrl,
      },
    };
  });
  const { registry, callbacks } = handle;
  const runtimeMediaPreviews = useSyncExternalStore(registry.subscribe, registry.snapshot);
  // the registry stays usable after dispose, so a remount (strict mode) keeps working
  useEffect(() => () => registry.dispose(), [registry]);
  return { runtimeMediaPreviews, ...callbacks };
}
