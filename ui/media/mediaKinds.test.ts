import { describe, expect, it } from 'vitest';
import {
  detectMediaKind,
  formatReducedRatio,
  guessMimeFromFileName,
  isAudioFile,
  isImageFile,
  isTextDocumentName,
  isVideoFile,
} from './mediaKinds';
import { MediaImportError, mediaImportMessageKey, toMediaImportError } from './mediaImportErrors';
import { extractTextDocument } from './textDocuments';

describe('kind and MIME type of a file', () => {
  it.each([
    ['clip.MOV', '', 'video', 'video/quicktime'],
    ['song.mp3', 'video/mp4', 'video', 'video/mp4'],
    ['voice.M4A', '', 'audio', 'audio/mp4'],
    ['take.mkv', '', 'video', 'video/x-matroska'],
    ['picture', 'image/webp', 'image', 'image/webp'],
    ['notes.txt', '', 'image', 'application/octet-stream'],
    ['archive.tar.FLAC', '', 'audio', 'audio/flac'],
    ['Photo.JPEG', '', 'image', 'image/jpeg'],
  ])('%s typed %j is %s with %s', (name, type, kind, mime) => {
    const mimeType = guessMimeFromFileName(name, type);
    expect(mimeType).toBe(mime);
    expect(detectMediaKind(name, mimeType)).toBe(kind);
  });

  it.each([
    [{ name: 'a.SVG', type: '' }, [true, false, false]],
    [{ name: 'a.bin', type: 'Video/MP4' }, [false, true, false]],
    [{ name: 'a.aac', type: '' }, [false, false, true]],
    [{ name: 'a.txt', type: 'text/plain' }, [false, false, false]],
  ])('file %j is image/video/audio %j', (file, expected) => {
    expect([isImageFile(file), isVideoFile(file), isAudioFile(file)]).toEqual(expected);
  });

  it.each([
    ['Notes.MD', true],
    ['/home/u/plan.docx', true],
    ['old.DOC', true],
    ['doc', false],
    ['a.pdf', false],
  ])('%s is a text document: %s', (name, expected) => {
    expect(isTextDocumentName(name)).toBe(expected);
  });
});

describe('formatReducedRatio', () => {
  it.each([
    [1920, 1080, '16:9'],
    [4000, 1000, '4:1'],
    [1080.4, 1920.2, '9:16'],
    [1001, 1000, '1001:1000'],
    [0, 100, undefined],
    [100, undefined, undefined],
    [0.4, 10, undefined],
    [Number.NaN, 10, undefined],
  ])('%s × %s → %j', (width, height, expected) => {
    expect(formatReducedRatio(width, height)).toBe(expected);
  });
});

describe('toMediaImportError and the message table', () => {
  it.each<[unknown, string, string, string]>([
    [new Error('Folder permission denied'), 'asset-write-failed', 'authorization-failed', 'Folder permission denied'],
    ['forbidden path: /mnt/usb/a.png', 'asset-write-failed', 'authorization-failed', 'forbidden path: /mnt/usb/a.png'],
    [new Error('please re-AUTHORIZE'), 'source-read-failed', 'authorization-failed', 'please re-AUTHORIZE'],
    [new Error('disk full'), 'asset-write-failed', 'asset-write-failed', 'disk full'],
    [new Error(''), 'source-read-failed', 'source-read-failed', 'fallback text'],
    [{ reason: 'forbidden' }, 'source-read-failed', 'source-read-failed', 'fallback text'],
  ])('%j with default %s → %s', (error, code, expectedCode, message) => {
    const wrapped = toMediaImportError(error, code as 'asset-write-failed', 'fallback text');
    expect([wrapped.name, wrapped.code, wrapped.message, wrapped.cause]).toEqual([
      'MediaImportError',
      expectedCode,
      message,
      error,
    ]);
  });

  it('returns an import error unchanged and maps every code to its key', () => {
    const original = new MediaImportError('asset-resolve-failed', 'x');
    expect(toMediaImportError(original, 'asset-write-failed')).toBe(original);
    expect(
      [
        'unsupported-media',
        'source-read-failed',
        'authorization-failed',
        'asset-write-failed',
        'asset-resolve-failed',
        'asset-metadata-failed',
      ].map((code) => mediaImportMessageKey(new MediaImportError(code as 'asset-write-failed', ''))),
    ).toEqual([
      'mediaImportUnsupported',
      'mediaImportReadFailed',
      'mediaImportAuthorizationFailed',
      'mediaImportWriteFailed',
      'mediaImportResolveFailed',
      'mediaImportMetadataFallback',
    ]);
    expect(mediaImportMessageKey(new TypeError('boom'))).toBe('mediaImportWriteFailed');
    expect(mediaImportMessageKey(new MediaImportError('other' as 'asset-write-failed', ''))).toBe('mediaImportFailed');
  });
});

describe('extractTextDocument', () => {
  it('decodes plain documents as UTF-8 and reads the raw text of a Word file', async () => {
    expect(await extractTextDocument('a.md', new TextEncoder().encode('# 标题'))).toBe('# 标题');
    const { default: JSZip } = await import('jszip');
    const zip = new JSZip();
    zip.file(
      '[Content_Types].xml',
      '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
        '<Default Extension="xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
    );
    zip.file(
      '_rels/.rels',
      '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
        '<Relationship Id="r1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>',
    );
    zip.file(
      'word/document.xml',
      '<?xml version="1.0"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">' +
        '<w:body><w:p><w:r><w:t>第一段</w:t></w:r></w:p><w:p><w:r><w:t>second</w:t></w:r></w:p></w:body></w:document>',
    );
    const docx = await zip.generateAsync({ type: 'uint8array' });
    // a view into a larger buffer: only its own bytes may reach the reader
    const padded = new Uint8Array(docx.length + 8);
    padded.set(docx, 4);
    expect((await extractTextDocument('Plan.DOCX', padded.subarray(4, 4 + docx.length))).trim()).toBe(
      '第一段\n\nsecond',
    );
  });

  it('fails a legacy binary .doc with source-read-failed', async () => {
    const legacy = new Uint8Array([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1, 0, 0, 0, 0]);
    const failure = await extractTextDocument('old.doc', legacy).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(MediaImportError);
    expect(mediaImportMessageKey(failure)).toBe('mediaImportReadFailed');
    expect((failure as Error).message).toBe('Unable to read file: old.doc');
  });
});
