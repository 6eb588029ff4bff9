import { beforeEach, describe, expect, it, vi } from 'vitest';
import { listAppLogs } from '../../foundation/runtimeLog';
import type { ImportedMedia } from '../../media/importedMedia';
import { MediaImportError } from '../../media/mediaImportErrors';
import { TEXT_DOCUMENT_MAX_BYTES } from '../../media/mediaKinds';
import type { AssetRecord } from './assetRecords';
import { ASSET_UPLOAD_LOG, runAssetUploadAction, uploadAssetFiles, type ImportMedia } from './assetUploads';

const imported = (file: File): ImportedMedia => ({
  type: 'image',
  relativePath: `assets/images/${file.name}`,
  resolvedUrl: `asset://localhost/p/assets/images/${file.name}`,
  previewUrl: null,
  renderProbe: 'disk',
  persisted: true,
  mimeType: 'image/png',
  name: file.name,
  width: 10,
  height: 10,
  previewStatus: 'ready',
});

/** An importer that refuses the named files. */
const importer = (...refused: string[]) =>
  vi.fn<ImportMedia>(async (_projectId, source) => {
    if (source.kind !== 'file') throw new Error('unexpected source');
    if (refused.includes(source.file.name)) throw new MediaImportError('unsupported-media', `bad ${source.file.name}`);
    return imported(source.file);
  });

function harness(importMedia: ImportMedia) {
  const library: AssetRecord[] = [];
  const registered: string[] = [];
  const append = (record: AssetRecord) => void library.push(record);
  const deps = {
    projectId: 'p1',
    saveMode: 'desktop',
    savePathPresent: true,
    append,
    uploadFiles: (files: readonly File[], projectId: string) =>
      uploadAssetFiles(files, projectId, { importMedia, append, reportFailure: () => undefined }),
    registerRuntimeMediaPreview: (_: string, media: ImportedMedia) => void registered.push(media.relativePath),
  };
  return { library, registered, run: (files: File[]) => runAssetUploadAction(files, deps) };
}

const logsOf = (message: string) => listAppLogs().filter((entry) => entry.message === message);

beforeEach(() => localStorage.clear());

describe('library upload', () => {
  it('makes a text asset of a ".md" and an image asset with its project path of a ".png"', async () => {
    const importMedia = importer();
    const { library, registered, run } = harness(importMedia);
    await run([new File(['x'], 'b.png'), new File(['# Title'], 'a.MD')]);
    expect(library).toEqual([
      expect.objectContaining({ name: 'a.MD', type: 'text', data: '# Title', projectId: 'p1' }),
      expect.objectContaining({ name: 'b.png', type: 'image', data: 'assets/images/b.png', projectId: 'p1' }),
    ]);
    expect(registered).toEqual(['assets/images/b.png']);
    const [entry] = logsOf(ASSET_UPLOAD_LOG.succeeded);
    expect(entry?.category).toBe('asset-library');
  });

  it('keeps the files before a failure, tries the rest and raises the first failure', async () => {
    const { library, run } = harness(importer('2.png', '3.png'));
    const files = ['1.png', '2.png', '3.png', '4.png'].map((name) => new File(['x'], name));
    await expect(run(files)).rejects.toMatchObject({ code: 'unsupported-media', message: 'bad 2.png' });
    expect(library.map((asset) => asset.name)).toEqual(['1.png', '4.png']);
    const [entry] = logsOf(ASSET_UPLOAD_LOG.failed);
    expect(entry).toMatchObject({ level: 'error', category: 'asset-library' });
  });

  it('turns a foreign failure into a write failure naming the file', async () => {
    const importMedia = vi.fn<ImportMedia>(async () => {
      throw { reason: 'disk' };
    });
    const result = await uploadAssetFiles([new File(['x'], 'a.png')], 'p1', {
      importMedia,
      append: () => undefined,
      reportFailure: () => undefined,
    });
    expect(result).toEqual({
      successCount: 0,
      uploaded: [],
      failures: [{ name: 'a.png', code: 'asset-write-failed', message: 'Asset upload failed: a.png' }],
    });
  });

  it.each([
    ['a text over the size cap', new File([new Uint8Array(TEXT_DOCUMENT_MAX_BYTES + 1)], 'big.txt')],
    ['an unreadable Word document', new File(['not a zip'], 'broken.docx')],
  ])('%s ends the whole action before any media', async (_, text) => {
    const importMedia = importer();
    const { library, run } = harness(importMedia);
    await expect(run([new File(['x'], 'a.png'), text])).rejects.toMatchObject({ code: 'source-read-failed' });
    expect(library).toEqual([]);
    expect(importMedia).not.toHaveBeenCalled();
  });
});
