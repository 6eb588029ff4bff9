// The detail record of the media import logs (drops, library drags): every field present, null when not given.
import { getSavePath } from '../../projects/storageLocation';
import type { StorageMode } from '../../projects/storageLocation';

export interface MediaLogInput {
  origin?: string | null;
  fileName?: string | null;
  relativePath?: string | null;
  resolvedUrl?: string | null;
  previewUrl?: string | null;
  probeResult?: unknown;
  assetId?: string | null;
  payloadSource?: string | null;
  isDropPointInsideCanvas?: boolean | null;
  insertResult?: unknown;
  error?: unknown;
}

export interface MediaLogDetails extends Required<Omit<MediaLogInput, 'error'>> {
  projectId: string;
  saveMode: StorageMode;
  savePathPresent: boolean;
  error: string | null;
}

const errorText = (error: unknown): string | null => {
  if (error === undefined || error === null) return null;
  return error instanceof Error ? error.message : String(error);
};

export function buildMediaLogDetails(
  input: MediaLogInput,
  context: { projectId: string; saveMode: StorageMode; savePath?: string | null },
): MediaLogDetails {
  const savePath = context.savePath === undefined ? getSavePath() : context.savePath;
  return {
    origin: input.origin ?? null,
    fileName: input.fileName ?? null,
    projectId: context.projectId,
    relativePath: input.relativePath ?? null,
    resolvedUrl: input.resolvedUrl ?? null,
    previewUrl: input.previewUrl ?? null,
    probeResult: input.probeResult ?? null,
    assetId: input.assetId ?? null,
    payloadSource: input.payloadSource ?? null,
    isDropPointInsideCanvas: input.isDropPointInsideCanvas ?? null,
    insertResult: input.insertResult ?? null,
    saveMode: context.saveMode,
    savePathPresent: !!savePath,
    error: errorText(input.error),
  };
}
