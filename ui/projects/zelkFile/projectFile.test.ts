import { describe, expect, it, vi } from 'vitest';
import { readProjectArchive } from './archive';
import type { ProjectFileDocument } from './document';
import { createProjectFileEnvironment, type BrowserMediaStore, type ProjectFileEnvironment } from './environment';
import { openProjectFile, readProjectFile, restoreProjectFileAssets, saveProjectFile } from './projectFile';

const PNG = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 9, 8, 7]);
const MP4 = new Uint8Array(64).map((_, i) => i);
const WAV = new Uint8Array([0x52, 0x49, 0x46, 0x46, 1]);

function memoryMedia(): BrowserMediaStore & { records: Map<string, Blob>; failPutAfter?: number } {
  const records = new Map<string, Blob>();
  let next = 1;
  const store = {
    records,
    failPutAfter: undefined as number | undefined,
    get: async (reference: string) => records.get(reference) ?? null,
    put: async (blob: Blob, name: string, mimeType: string) => {
      if (store.failPutAfter !== undefined && records.size >= store.failPutAfter) throw new Error('quota');
      const reference = `browser-media://${next++}-${name}`;
      records.set(reference, new Blob([blob], { type: mimeType }));
      return reference;
    },
    delete: async (reference: string) => void records.delete(reference),
  };
  return store;
}

interface Fixture {
  environment: ProjectFileEnvironment;
  media: ReturnType<typeof memoryMedia>;
  files: Map<string, Uint8Array | string>;
  fetched: string[];
}

function fixture(desktop: boolean, overrides: Partial<ProjectFileEnvironment> = {}): Fixture {
  const media = memoryMedia();
  const files = new Map<string, Uint8Array | string>([['p1/assets/images/a.png', PNG]]);
  const fetched: string[] = [];
  const remote: Record<string, { status: number; body: Uint8Array; type: string }> = {
    'https://cdn.example.com/clip.mp4?sig=1': { status: 200, body: MP4, type: 'video/mp4' },
    'https://cdn.example.com/gone.png': { status: 404, body: new Uint8Array(), type: 'text/plain' },
  };
  const environment = createProjectFileEnvironment({
    isDesktop: () => desktop,
    browserMedia: media,
    readProjectAsset: async (projectId, path) => {
      const bytes = files.get(`${projectId}/${path}`);
      if (!(bytes instanceof Uint8Array)) throw new Error('项目素材文件不存在');
      return bytes;
    },
    storeProjectAsset: async (projectId, assetId, bytes, mimeType) => {
      const [folder, ext] = mimeType.startsWith('video/')
        ? ['videos', 'mp4']
        : mimeType.startsWith('audio/')
          ? ['audio', 'wav']
          : ['images', 'png'];
      const path = `assets/${folder}/${assetId}.${ext}`;
      files.set(`${projectId}/${path}`, bytes);
      return path;
    },
    fetchMedia: async (url) => {
      fetched.push(url);
      const answer = remote[url];
      if (url.startsWith('data:')) return createProjectFileEnvironment().fetchMedia(url);
      if (!answer) return null;
      return {
        ok: answer.status < 300,
        status: answer.status,
        body: new Blob([answer.body as BlobPart], { type: answer.type }),
        contentType: answer.type,
      };
    },
    saveDialogFolder: async () => '/home/me',
    saveDialog: async () => '/home/me/out.zelk',
    openDialog: async () => '/home/me/out.zelk',
    writeTextFile: async (path, text) => void files.set(path, text),
    readFile: async (path) => {
      const value = files.get(path);
      return typeof value === 'string' ? new TextEncoder().encode(value) : (value ?? new Uint8Array());
    },
    showSaveFilePicker: null,
    download: () => {},
    pickFile: async () => null,
    ...overrides,
  });
  return { environment, media, files, fetched };
}

const image = 'assets/images/a.png';
const snapshotWith = (extra: Record<string, unknown> = {}) => ({
  nodes: [
    { id: 'n1', content: image, prompt: 'assets are nice' },
    { id: 'n2', content: image, layers: [{ src: 'data:image/png;base64,iVBORw==' }] },
    { id: 'n3', content: image, audio: 'browser-media://1-voice.wav' },
    { id: 'n4', content: 'https://cdn.example.com/clip.mp4?sig=1', local: '/home/me/a.png', trusted: 'asset://abc' },
  ],
  edges: [],
  historyItems: [{ url: image }, { url: 'https://cdn.example.com/page' }],
  ...extra,
});

async function savedDocument(fx: Fixture, snapshot: unknown = snapshotWith()): Promise<ProjectFileDocument> {
  await fx.media.put(new Blob([WAV as BlobPart]), 'voice.wav', 'audio/wav');
  expect(await saveProjectFile('p1', '  Demo: one/two  ', snapshot, fx.environment)).toEqual({
    path: '/home/me/out.zelk',
    projectName: 'out',
  });
  return JSON.parse(fx.files.get('/home/me/out.zelk') as string) as ProjectFileDocument;
}

describe('saving on the desktop (version 1)', () => {
  it('packs each distinct medium once, in walk order, and leaves other strings alone', async () => {
    const fx = fixture(true);
    const saveDialog = vi.spyOn(fx.environment, 'saveDialog');
    const document = await savedDocument(fx);
    expect(saveDialog).toHaveBeenCalledWith({
      title: '保存 ZelkAI 工程',
      defaultPath: '/home/me/Demo- one-two.zelk',
      filters: [{ name: 'ZelkAI 工程', extensions: ['zelk'] }],
    });
    expect(Object.keys(document)).toEqual(['kind', 'version', 'createdAt', 'project', 'assets']);
    // saved as out.zelk: the file names the project it holds
    expect(document.project.name).toBe('out');
    expect(document.assets.map((a) => [a.id, a.originalRef, a.name, a.mimeType])).toEqual([
      ['asset-1', image, 'a.png', 'image/png'],
      ['asset-2', 'data:image/png;base64,iVBORw==', 'png;base64,iVBORw==', 'image/png'],
      ['asset-3', 'browser-media://1-voice.wav', '1-voice.wav', 'audio/wav'],
      ['asset-4', 'https://cdn.example.com/clip.mp4?sig=1', 'clip.mp4', 'video/mp4'],
    ]);
    expect(document.assets[0].base64).toBe(btoa(String.fromCharCode(...PNG)));
    const nodes = document.project.snapshot.nodes as Array<Record<string, unknown>>;
    expect(nodes.map((n) => n.content)).toEqual([
      'zelk-asset://asset-1',
      'zelk-asset://asset-1',
      'zelk-asset://asset-1',
      'zelk-asset://asset-4',
    ]);
    expect(document.project.snapshot.historyItems).toEqual([
      { url: 'zelk-asset://asset-1' },
      { url: 'https://cdn.example.com/page' },
    ]);
    expect(nodes[0].prompt).toBe('assets are nice');
    expect([nodes[3].local, nodes[3].trusted]).toEqual(['/home/me/a.png', 'asset://abc']);
  });

  it.each([
    [
      'a gone browser record',
      { audio: 'browser-media://9-lost.wav' },
      '无法读取工程素材“9-lost.wav”。请确认素材仍可打开后再保存工程。',
    ],
    [
      'a remote medium answering 404',
      { url: 'https://cdn.example.com/gone.png' },
      '无法读取工程素材“gone.png”。请确认素材仍可打开后再保存工程。',
    ],
    [
      'an unreachable blob',
      { url: 'blob:zelk://localhost/x' },
      '无法读取工程素材“x”。请确认素材仍可打开后再保存工程。',
    ],
    ['a missing project file', { url: 'assets/images/none.png' }, '项目素材文件不存在'],
  ])('fails on %s and writes nothing', async (_label, node, message) => {
    const fx = fixture(true);
    const saveDialog = vi.spyOn(fx.environment, 'saveDialog');
    await expect(
      saveProjectFile('p1', 'P', { nodes: [{ id: 'a', ...node }], edges: [] }, fx.environment),
    ).rejects.toThrow(message);
    expect(saveDialog).not.toHaveBeenCalled();
    expect(fx.files.has('/home/me/out.zelk')).toBe(false);
  });

  it('packs the bytes of percent-encoded and text data URLs', async () => {
    const fx = fixture(true);
    const svg = 'data:image/svg+xml;charset=utf-8,%3Csvg%3E%E5%9B%BE%3C/svg%3E';
    const snapshot = { nodes: [{ id: 'a', v: 'data:image/png,%89PNG%0D%0A%1A%0A', svg }], edges: [] };
    const document = await savedDocument(fx, snapshot);
    expect(document.assets.map((asset) => [...atob(asset.base64)].map((c) => c.charCodeAt(0)))).toEqual([
      [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a],
      [...new TextEncoder().encode('<svg>图</svg>')],
    ]);
  });

  it.each([
    ['the save folder', '/media/disk/Zelk/', '/media/disk/Zelk/未命名项目.zelk'],
    ['the home folder', '/home/me', '/home/me/未命名项目.zelk'],
    ['no folder known', null, '未命名项目.zelk'],
  ])('the save dialog opens in %s with the project name offered', async (_label, folder, defaultPath) => {
    const fx = fixture(true, { saveDialogFolder: async () => folder });
    const saveDialog = vi.spyOn(fx.environment, 'saveDialog').mockResolvedValue('/elsewhere/未命名项目.zelk');
    expect(await saveProjectFile('p1', '未命名项目', { nodes: [], edges: [] }, fx.environment)).toEqual({
      path: '/elsewhere/未命名项目.zelk',
      projectName: null,
    });
    expect(saveDialog).toHaveBeenCalledWith(expect.objectContaining({ defaultPath }));
    const document = JSON.parse(fx.files.get('/elsewhere/未命名项目.zelk') as string) as ProjectFileDocument;
    expect(document.project.name).toBe('未命名项目');
  });

  it('answers null and writes nothing when the dialog is cancelled', async () => {
    const fx = fixture(true, { saveDialog: async () => null });
    expect(await saveProjectFile('p1', 'P', { nodes: [], edges: [] }, fx.environment)).toBeNull();
    expect(fx.files.has('/home/me/out.zelk')).toBe(false);
  });

  it('refuses a browser record over 512 MiB before reading it', async () => {
    const huge = {
      size: 512 * 1024 * 1024 + 1,
      type: 'video/mp4',
      arrayBuffer: () => Promise.reject(new Error('read')),
    } as unknown as Blob;
    const fx = fixture(true);
    fx.media.records.set('browser-media://big', huge);
    await expect(
      saveProjectFile('p1', 'P', { nodes: [{ id: 'a', v: 'browser-media://big' }], edges: [] }, fx.environment),
    ).rejects.toThrow('素材“big”超过工程文件上限（512 MB）');
  });
});

describe('saving in a browser (version 2)', () => {
  it('writes an archive through the picker that reopens with every medium', async () => {
    const fx = fixture(false, {
      readProjectAsset: async () => {
        throw new Error('本地素材读取仅在桌面客户端中可用');
      },
    });
    let written: Blob | null = null;
    const picker = vi.fn(async () => ({
      createWritable: async () => ({
        write: async (data: Blob) => void (written = data),
        close: async () => {},
        abort: async () => {},
      }),
    }));
    fx.environment.showSaveFilePicker = picker;
    await fx.media.put(new Blob([WAV as BlobPart]), 'voice.wav', 'audio/wav');
    const snapshot = {
      nodes: [{ id: 'a', audio: 'browser-media://1-voice.wav', video: 'https://cdn.example.com/clip.mp4?sig=1' }],
      edges: [],
    };
    expect(await saveProjectFile('p1', 'My:Project', snapshot, fx.environment)).toEqual({
      path: null,
      projectName: null,
    });
    expect(picker).toHaveBeenCalledWith({
      suggestedName: 'My-Project.zelk',
      types: [{ description: 'ZelkAI 工程', accept: { 'application/x-zelk-project': ['.zelk'] } }],
    });
    const opened = await readProjectArchive(written!);
    expect(opened.assets).toEqual([
      { id: 'asset-1', name: '1-voice.wav', mimeType: 'audio/wav', byteLength: WAV.length },
      { id: 'asset-2', name: 'clip.mp4', mimeType: 'video/mp4', byteLength: MP4.length },
    ]);
    await expect(
      saveProjectFile('p1', 'P', { nodes: [{ id: 'a', v: image }], edges: [] }, fx.environment),
    ).rejects.toThrow('本地素材读取仅在桌面客户端中可用');
  });

  it.each([
    ['the offered name', 'My-Project.zelk', null, 'My-Project'],
    ['a new name', 'Trip to the sea.zelk', 'Trip to the sea', 'Trip to the sea'],
    ['a new name without the extension', '旅行', '旅行', '旅行'],
    ['a new name the file name rules change', 'a:b.zelk', 'a:b', 'a-b'],
    ['no name on the handle', undefined, null, 'My-Project'],
  ] as const)('picked under %s, the archive carries the project name', async (_label, picked, renamed, stored) => {
    let written: Blob | null = null;
    const fx = fixture(false, {
      showSaveFilePicker: async () => ({
        name: picked,
        createWritable: async () => ({
          write: async (data: Blob) => void (written = data),
          close: async () => {},
          abort: async () => {},
        }),
      }),
    });
    const snapshot = { nodes: [{ id: 'a', layers: [{ src: 'data:image/png;base64,iVBORw==' }] }], edges: [] };
    expect(await saveProjectFile('p1', 'My:Project', snapshot, fx.environment)).toEqual({
      path: null,
      projectName: renamed,
    });
    const opened = await readProjectArchive(written!);
    expect(opened.project.name).toBe(stored);
    // the renamed archive still holds the packed picture
    expect(opened.assets.map((asset) => asset.byteLength)).toEqual([4]);
  });

  it.each([
    ['a dismissed picker answers null', Object.assign(new Error('dismissed'), { name: 'AbortError' }), 'picker', false],
    ['another picker failure fails', new Error('SecurityError'), 'picker', 'SecurityError'],
    [
      'an AbortError while writing fails and aborts',
      Object.assign(new Error('disk'), { name: 'AbortError' }),
      'write',
      'disk',
    ],
  ] as const)('%s', async (_label, error, where, outcome) => {
    const abort = vi.fn(async () => {});
    const fx = fixture(false, {
      showSaveFilePicker: async () => {
        if (where === 'picker') throw error;
        return {
          createWritable: async () => ({ write: async () => Promise.reject(error), close: async () => {}, abort }),
        };
      },
    });
    const result = saveProjectFile('p1', 'P', { nodes: [], edges: [] }, fx.environment);
    if (outcome === false) await expect(result).resolves.toBeNull();
    else await expect(result).rejects.toThrow(outcome);
    expect(abort).toHaveBeenCalledTimes(where === 'write' ? 1 : 0);
  });

  it('downloads without a picker, as header and manifest alone for a project without media', async () => {
    const download = vi.fn();
    const fx = fixture(false, { download });
    expect(await saveProjectFile('p1', ' ', { nodes: [], edges: [] }, fx.environment)).toEqual({
      path: null,
      projectName: null,
    });
    const [blob, name] = download.mock.calls[0] as [Blob, string];
    expect(name).toBe('ZelkAI-Project.zelk');
    const opened = await readProjectArchive(blob);
    expect([opened.assets.length, blob.size]).toEqual([0, opened.dataOffset]);
  });
});

describe('opening and restoring', () => {
  it('opens a desktop file and restores it into a new project, unreferenced assets too', async () => {
    const fx = fixture(true);
    const document = await savedDocument(
      fx,
      snapshotWith({ nodes: [{ id: 'v', content: 'https://cdn.example.com/clip.mp4?sig=1' }] }),
    );
    document.assets.push({
      id: 'extra',
      originalRef: '',
      name: 'x.wav',
      mimeType: 'audio/wav',
      base64: `data:audio/wav;base64,${btoa('RIFF')}`,
    });
    fx.files.set('/home/me/out.zelk', JSON.stringify(document));
    const opened = await openProjectFile(fx.environment);
    expect(opened?.version).toBe(1);
    const restored = await restoreProjectFileAssets(opened!, 'p2', fx.environment);
    expect(restored.nodes[0].content).toBe('assets/videos/asset-1.mp4');
    expect(fx.files.get('p2/assets/videos/asset-1.mp4')).toEqual(MP4);
    expect(new TextDecoder().decode(fx.files.get('p2/assets/audio/extra.wav') as Uint8Array)).toBe('RIFF');
  });

  it('opens an archive on the desktop too, and a version 1 file in a browser', async () => {
    const desktop = fixture(true);
    const archiveMaker = fixture(false);
    let archive: Blob | null = null;
    archiveMaker.environment.download = (blob) => void (archive = blob);
    await saveProjectFile(
      'p1',
      'A',
      { nodes: [{ id: 'a', v: 'data:image/png;base64,iVBORw==' }], edges: [] },
      archiveMaker.environment,
    );
    desktop.files.set('/home/me/out.zelk', new Uint8Array(await archive!.arrayBuffer()));
    const opened = await openProjectFile(desktop.environment);
    expect(opened?.version).toBe(2);
    const restored = await restoreProjectFileAssets(opened!, 'p3', desktop.environment);
    expect(restored.nodes[0]).toMatchObject({ v: 'assets/images/asset-1.png' });

    const browser = fixture(false, {
      pickFile: async () =>
        new Blob([
          JSON.stringify({
            kind: 'zelk-ai-studio-project',
            version: 1,
            createdAt: '',
            project: { name: 'B', snapshot: { nodes: [], edges: [] } },
            assets: [],
          }),
        ]),
    });
    expect((await openProjectFile(browser.environment))?.project.name).toBe('B');
  });

  it('answers null for a cancelled dialog or file input', async () => {
    expect(await openProjectFile(fixture(true, { openDialog: async () => null }).environment)).toBeNull();
    expect(await openProjectFile(fixture(false).environment)).toBeNull();
  });

  it('refuses an oversized version 1 file by its size before decoding it', async () => {
    const big = {
      size: 734_003_201,
      slice: () => new Blob(['{"kind"']),
      arrayBuffer: () => Promise.reject(new Error('decoded')),
    } as unknown as Blob;
    await expect(readProjectFile(big)).rejects.toThrow('旧版工程文件超过 700 MB，无法安全打开');
    const atLimit = {
      ...big,
      size: 734_003_200,
      arrayBuffer: async () => new TextEncoder().encode('{').buffer,
    } as unknown as Blob;
    await expect(readProjectFile(atLimit)).rejects.toThrow('工程文件已损坏或不是有效的 .zelk 文件');
  });

  it('rolls back the browser records when a later asset does not decode', async () => {
    const fx = fixture(false);
    const document = {
      kind: 'zelk-ai-studio-project',
      version: 1,
      createdAt: '',
      project: {
        name: 'P',
        snapshot: {
          nodes: [
            { id: 'a', v: 'zelk-asset://asset-1' },
            { id: 'b', v: 'zelk-asset://asset-2' },
          ],
          edges: [],
        },
      },
      assets: [
        { id: 'asset-1', originalRef: '', name: 'ok.png', mimeType: 'image/png', base64: btoa('png') },
        { id: 'asset-2', originalRef: '', name: '', mimeType: 'image/png', base64: 'AQ*D' },
      ],
    } as unknown as ProjectFileDocument;
    await expect(restoreProjectFileAssets(document, 'p9', fx.environment)).rejects.toThrow('无法恢复工程素材“asset-2”');
    expect(fx.media.records.size).toBe(0);
  });

  it('restores a browser archive into browser records, an empty asset included', async () => {
    const maker = fixture(false);
    let archive: Blob | null = null;
    maker.environment.download = (blob) => void (archive = blob);
    maker.media.records.set('browser-media://empty', new Blob([], { type: 'audio/wav' }));
    await saveProjectFile(
      'p1',
      'A',
      { nodes: [{ id: 'a', v: 'browser-media://empty' }], edges: [] },
      maker.environment,
    );
    const target = fixture(false);
    const restored = await restoreProjectFileAssets(await readProjectArchive(archive!), 'p2', target.environment);
    const reference = (restored.nodes[0] as unknown as Record<string, string>).v;
    expect(reference).toMatch(/^browser-media:\/\/1-empty$/);
    expect(target.media.records.get(reference)?.size).toBe(0);
  });

  it('fails a reference that the restore did not produce and deletes what it stored', async () => {
    const fx = fixture(false);
    const document = {
      kind: 'zelk-ai-studio-project',
      version: 1,
      createdAt: '',
      project: { name: 'P', snapshot: { nodes: [{ id: 'a', v: 'zelk-asset://none' }], edges: [] } },
      assets: [{ id: 'asset-1', originalRef: '', name: 'a', mimeType: 'image/png', base64: btoa('x') }],
    } as unknown as ProjectFileDocument;
    await expect(restoreProjectFileAssets(document, 'p9', fx.environment)).rejects.toThrow(
      '工程文件存在无法恢复的素材引用',
    );
    expect(fx.media.records.size).toBe(0);
  });
});
