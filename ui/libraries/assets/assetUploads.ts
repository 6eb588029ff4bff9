// Files picked into the asset library: text documents become text assets, media goes through the
// import into the project and becomes a record of its stored file. Plain: every effect is passed in.
import { LOG_CATEGORIES } from '../../foundation/logCategories';
import { logError, logInfo } from '../../foundation/runtimeLog';
import type { ImportedMedia, MediaImportSource } from '../../media/importedMedia';
import { MEDIA_IMPORT_MESSAGES, MediaImportError, toMediaImportError } from '../../media/mediaImportErrors';
import { TEXT_DOCUMENT_MAX_BYTES } from '../../media/mediaKinds';
import { extractTextDocument } from '../../media/textDocuments';
import { newAssetRecord, type AssetRecord } from './assetRecords';

export type ImportMedia = (projectId: string, source: MediaImportSource) => Promise<ImportedMedia>;

export interface AssetUploadFailure {
  name: string;
  code: MediaImportError['code'];
  message: string;
}

export interface AssetUploadResult {
  successCount: number;
  failures: AssetUploadFailure[];
  uploaded: Array<{ asset: AssetRecord; imported: ImportedMedia }>;
}

export const ASSET_UPLOAD_FAILED_PREFIX = 'Asset upload failed: ';

const TEXT_DOCUMENT_NAME = /\.(txt|md|docx?)$/i;

export const isAssetTextDocument = (file: Pick<File, 'name'>) => TEXT_DOCUMENT_NAME.test(file.name);

/**
 * Each file in turn through the import; a success is appended at once, so the files before a
 * failure stay in the library.
 */
export async function uploadAssetFiles(
  files: readonly File[],
  projectId: string,
  deps: { importMedia: ImportMedia; append(record: AssetRecord): void; reportFailure(error: MediaImportError): void },
): Promise<AssetUploadResult> {
  const result: AssetUploadResult = { successCount: 0, failures: [], uploaded: [] };
  for (const file of files) {
    try {
      const imported = await deps.importMedia(projectId, { kind: 'file', file });
      const asset = newAssetRecord({ name: file.name, type: imported.type, data: imported.relativePath, projectId });
      deps.append(asset);
      result.uploaded.push({ asset, imported });
    } catch (error) {
      const failure = toMediaImportError(error, 'asset-write-failed', ASSET_UPLOAD_FAILED_PREFIX + file.name);
      deps.reportFailure(failure);
      result.failures.push({ name: file.name, code: failure.code, message: failure.message });
    }
  }
  result.successCount = files.length - result.failures.length;
  return result;
}

/**
 * A text document's text. Documents over the cap are refused like node uploads refuse them: one
 * huge text in the stored list would make every later write of the list fail.
 */
export async function readAssetTextDocument(file: File): Promise<string> {
  const refused = () => new MediaImportError('source-read-failed', `${MEDIA_IMPORT_MESSAGES.readFailed} ${file.name}`);
  if (file.size > TEXT_DOCUMENT_MAX_BYTES) throw refused();
  let bytes: Uint8Array;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch (error) {
    throw toMediaImportError(error, 'source-read-failed', refused().message);
  }
  return extractTextDocument(file.name, bytes);
}

export interface AssetUploadActionDeps {
  projectId: string;
  saveMode: string;
  savePathPresent: boolean;
  append(record: AssetRecord): void;
  uploadFiles(files: readonly File[], projectId: string): Promise<AssetUploadResult>;
  registerRuntimeMediaPreview(projectId: string, media: ImportedMedia): void;
}

export const ASSET_UPLOAD_LOG = {
  failed: 'Asset library upload failed',
  succeeded: 'Asset library upload succeeded',
} as const;

/**
 * The library upload: text documents first (one that cannot be read ends the whole action), then
 * the media files. Throws the first media failure once the others have been tried.
 */
export async function runAssetUploadAction(files: readonly File[], deps: AssetUploadActionDeps): Promise<void> {
  const { projectId, saveMode, savePathPresent } = deps;
  const texts = files.filter(isAssetTextDocument);
  const media = files.filter((file) => !isAssetTextDocument(file));
  const logged: Array<Record<string, unknown>> = [];
  for (const file of texts) {
    const text = await readAssetTextDocument(file);
    deps.append(newAssetRecord({ name: file.name, type: 'text', data: text, projectId }));
    logged.push({ fileName: file.name, saveMode, savePathPresent, type: 'text' });
  }
  if (media.length > 0) {
    const result = await deps.uploadFiles(media, projectId);
    for (const { imported } of result.uploaded) deps.registerRuntimeMediaPreview(projectId, imported);
    const [first] = result.failures;
    if (first) {
      logError(LOG_CATEGORIES.assetLibrary, ASSET_UPLOAD_LOG.failed, {
        projectId,
        saveMode,
        savePathPresent,
        failures: result.failures,
      });
      throw new MediaImportError(first.code, first.message);
    }
    for (const { asset, imported } of result.uploaded) {
      logged.push({
        fileName: asset.name,
        relativePath: imported.relativePath,
        resolvedUrl: imported.resolvedUrl,
        previewUrl: imported.previewUrl,
        probeResult: imported.renderProbe,
        saveMode,
        savePathPresent,
        type: imported.type,
      });
    }
  }
  logInfo(LOG_CATEGORIES.assetLibrary, ASSET_UPLOAD_LOG.succeeded, { files: logged });
}
