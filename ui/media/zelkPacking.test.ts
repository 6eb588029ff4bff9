// `.zelk` saves read browser records, live object URLs and remote media through this folder.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { readProjectArchive } from '../projects/zelkFile/archive';
import type { ProjectFileDocument } from '../projects/zelkFile/document';
import { createProjectFileEnvironment } from '../projects/zelkFile/environment';
import { restoreProjectFileAssets, saveProjectFile } from '../projects/zelkFile/projectFile';
import { getBrowserMediaBlob, putBrowserMedia } from './browserMediaStore';
import { createFakeIndexedDb } from './fakeIndexedDb';
import { createMediaObjectUrl } from '../foundation/objectUrls';

const WAV = new Uint8Array([0x52, 0x49, 0x46, 0x46, 1, 2]);
const MP4 = new Uint8Array([0, 0, 0, 0x18, 0x66, 0x74]);
const bytesOf = async (blob: Blob | null) => new Uint8Array(await blob!.arrayBuffer());

beforeEach(() => {
  vi.stubGlobal('indexedDB', createFakeIndexedDb().factory);
  URL.createObjectURL = () => 'blob:zelk://localhost/live-1';
});
afterEach(() => vi.unstubAllGlobals());

describe('.zelk media packing', () => {
  it('a browser archive carries a stored record and cloud media, and restores them into new records', async () => {
    const fetch = vi.fn(async () => new Response(MP4, { headers: { 'content-type': 'video/mp4' } }));
    vi.stubGlobal('fetch', fetch);
    const reference = await putBrowserMedia(new Blob([WAV], { type: 'audio/wav' }), 'voice.wav', 'audio/wav');
    let archive: Blob | null = null;
    const environment = createProjectFileEnvironment({
      isDesktop: () => false,
      showSaveFilePicker: null,
      download: (blob) => void (archive = blob),
    });
    const snapshot = { nodes: [{ id: 'a', audio: reference, video: 'https://cdn.example/clip.mp4' }], edges: [] };
    expect(await saveProjectFile('p1', 'P', snapshot, environment)).not.toBeNull();
    // cloud media is read through the download proxy, not a cross-origin GET
    expect((fetch.mock.calls[0] as unknown as [string])[0]).toMatch(/\/api\/ai\/media\/download$/);

    const restored = await restoreProjectFileAssets(await readProjectArchive(archive!), 'p2', environment);
    const node = restored.nodes[0] as unknown as Record<string, string>;
    expect(node.audio).not.toBe(reference);
    expect(await bytesOf(await getBrowserMediaBlob(node.audio))).toEqual(WAV);
    expect(await bytesOf(await getBrowserMediaBlob(node.video))).toEqual(MP4);
  });

  it('a desktop document carries the bytes of a live blob: node without fetching it', async () => {
    const fetch = vi.fn();
    vi.stubGlobal('fetch', fetch);
    const url = createMediaObjectUrl(new Blob([WAV], { type: 'audio/wav' }));
    let text = '';
    const environment = createProjectFileEnvironment({
      isDesktop: () => true,
      saveDialogFolder: async () => '/home/me',
      saveDialog: async () => '/home/me/out.zelk',
      writeTextFile: async (_path, written) => void (text = written),
    });
    expect(
      await saveProjectFile('p1', 'P', { nodes: [{ id: 'a', content: url }], edges: [] }, environment),
    ).not.toBeNull();
    const document = JSON.parse(text) as ProjectFileDocument;
    expect(document.assets).toMatchObject([{ originalRef: url, mimeType: 'audio/wav', base64: btoa('RIFF\x01\x02') }]);
    expect(fetch).not.toHaveBeenCalled();
  });
});
