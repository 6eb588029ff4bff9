import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { scopedStorageKey } from '../foundation/storage';
import { SCOPED_KEYS } from '../foundation/storageKeys';
import { APP_LOCAL_DATA, installFakeStorageShell, type FakeStorageShell } from '../projects/fakeStorageShell';
import { getStorageMode, resetStorageLocationForTests } from '../projects/storageLocation';
import { joinFolderPath, trimVideoClip } from './videoTrim';

const PROJECT = `${APP_LOCAL_DATA}/workspace/p1`;
const OUTSIDE = '/home/user/Movies/take.mov';
const VIDEO_BYTES = new Uint8Array([0, 0, 0, 24, 102, 116, 121, 112]);
const CLIP_NAME = /^assets\/videos\/video_clip_\d+_[0-9a-z]{1,6}\.mp4$/;
const COPY_NAME = /^assets\/videos\/video_trim_source_\d+_[0-9a-z]{1,6}\.mp4$/;

let fake: FakeStorageShell;
/** What the host saw of each trim: its arguments and the source's bytes at that moment. */
let trims: Array<{ args: Record<string, unknown>; source: string | Uint8Array | undefined }>;
let nativeRefusal: string | null;

function serveRemote(status: number, body: Uint8Array) {
  fake.shell.handle('plugin:http|fetch_send', () => ({ status, statusText: '', url: '', headers: [] }));
  let chunks: Array<Uint8Array | null> = [];
  fake.shell.handle('plugin:http|fetch', () => {
    chunks = [body, null];
    return 1;
  });
  fake.shell.handle('plugin:http|fetch_read_body', () => chunks.shift() ?? null);
  fake.shell.handle('plugin:http|fetch_cancel_body', () => null);
  // the cloud's download proxy, asked when the address itself fails
  vi.stubGlobal(
    'fetch',
    vi.fn(async () => new Response('', { status: 502 })),
  );
}

const projectFiles = () => [...fake.files.keys()].filter((path) => path.startsWith(`${PROJECT}/`)).sort();

beforeEach(() => {
  localStorage.clear();
  resetStorageLocationForTests();
  fake = installFakeStorageShell();
  trims = [];
  nativeRefusal = null;
  fake.shell.handle('read_external_file', (args) => {
    const value = fake.files.get(String(args.path));
    if (value === undefined) throw `failed to open file at path: ${String(args.path)}`;
    return value;
  });
  fake.shell.handle('trim_video', (args) => {
    const input = String(args.inputPath);
    trims.push({ args, source: fake.files.get(input) });
    if (nativeRefusal) throw nativeRefusal;
    if (!/\.(mp4|mov|m4v|webm|mkv)$/i.test(input)) throw '源文件不是支持的视频格式';
    fake.files.set(String(args.outputPath), new Uint8Array(5));
    return { outputPath: `/canonical${String(args.outputPath)}`, sizeBytes: 5, strategy: 'accurate-transcode' };
  });
  fake.files.set(OUTSIDE, VIDEO_BYTES);
  fake.dirs.add(PROJECT);
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  fake.uninstall();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('trimVideoClip refusals', () => {
  it.each<[string, () => Promise<unknown> | void, string, number, number, string | RegExp]>([
    [
      'outside the desktop shell, even without content',
      () => fake.uninstall(),
      '',
      1,
      2,
      '视频裁剪当前仅支持桌面客户端',
    ],
    ['empty content', () => {}, '', 1, 2, '当前视频没有可裁剪内容'],
    ['a start that is no number', () => {}, OUTSIDE, Number.NaN, 2, '请至少保留 0.1 秒的视频片段'],
    ['1.00 to 1.05 s', () => {}, OUTSIDE, 1, 1.05, '请至少保留 0.1 秒的视频片段'],
    ['0.2 to 0.3 s (just under 0.1 in doubles)', () => {}, OUTSIDE, 0.2, 0.3, '请至少保留 0.1 秒的视频片段'],
    ['a media store record', () => {}, 'browser-media://1-abc-a.mp4', 1, 2, '无法读取源视频'],
    ['a data address of zero bytes', () => {}, 'data:video/mp4;base64,', 1, 2, '源视频内容为空'],
    ['an empty local file', () => void fake.files.set(OUTSIDE, new Uint8Array(0)), OUTSIDE, 1, 2, '源视频内容为空'],
    ['a project path that climbs out', () => {}, 'assets/videos/../../p2/a.mp4', 1, 2, '不是有效的项目素材路径'],
    ['a failing remote address', () => serveRemote(404, new Uint8Array()), 'https://cdn.example/v.mp4', 1, 2, '502'],
    [
      'a project video the host does not take (.bin)',
      () => void fake.files.set(`${PROJECT}/assets/videos/a.bin`, VIDEO_BYTES),
      'assets/videos/a.bin',
      1,
      2,
      '源文件不是支持的视频格式',
    ],
  ])('refuses %s and leaves no file behind', async (_name, arrange, content, start, end, message) => {
    await arrange();
    const before = projectFiles();
    const outcome = trimVideoClip('p1', content, start, end);
    await expect(outcome).rejects.toSatisfy((error) =>
      String(error instanceof Error ? error.message : error).includes(String(message)),
    );
    expect(projectFiles()).toEqual(before);
    // only a source the host was given reaches it
    expect(trims.length).toBe(content === 'assets/videos/a.bin' ? 1 : 0);
  });

  it('says the project folder is not ready for an id that names no folder', async () => {
    await expect(trimVideoClip('../p2', OUTSIDE, 1, 2)).rejects.toThrow('当前项目目录尚未准备好');
    expect(fake.commands('plugin:fs|copy_file')).toEqual([]);
  });
});

describe('trimVideoClip', () => {
  it('cuts a project video in place and answers the name it chose, not the host path', async () => {
    fake.files.set(`${PROJECT}/assets/videos/a.mov`, VIDEO_BYTES);
    const clip = await trimVideoClip('p1', 'assets/videos/a.mov', 1, 3);

    expect(clip).toEqual({
      relativePath: expect.stringMatching(CLIP_NAME),
      sizeBytes: 5,
      strategy: 'accurate-transcode',
    });
    expect(trims.map((trim) => trim.args)).toEqual([
      {
        projectDir: PROJECT,
        inputPath: `${PROJECT}/assets/videos/a.mov`,
        outputPath: `${PROJECT}/${clip.relativePath}`,
        startSeconds: 1,
        endSeconds: 3,
      },
    ]);
    expect(projectFiles()).toEqual([`${PROJECT}/assets/videos/a.mov`, `${PROJECT}/${clip.relativePath}`].sort());
    expect(fake.commands('plugin:fs|remove')).toEqual([]);
  });

  const assetAddress = (path: string) => `asset://localhost/${encodeURIComponent(path)}`;
  it.each<[string, string | (() => string), { nativeCopy: boolean }]>([
    [
      'a remote result',
      () => {
        serveRemote(200, VIDEO_BYTES);
        return 'https://cdn.example/v.webm';
      },
      { nativeCopy: false },
    ],
    ['a data address', `data:video/webm;base64,${btoa(String.fromCharCode(...VIDEO_BYTES))}`, { nativeCopy: false }],
    ['an absolute path in the file scope', OUTSIDE, { nativeCopy: true }],
    ['an asset-protocol address in the file scope', assetAddress(OUTSIDE), { nativeCopy: true }],
    [
      'an absolute path the host will not copy',
      () => {
        fake.failures.set('/home/user/Movies', `forbidden path: ${OUTSIDE}`);
        return OUTSIDE;
      },
      { nativeCopy: false },
    ],
  ])('copies %s in as an .mp4, trims it and removes the copy', async (_name, source, { nativeCopy }) => {
    const content = typeof source === 'function' ? source() : source;
    for (const refusal of [null, '视频裁剪失败：Invalid data found when processing input']) {
      nativeRefusal = refusal;
      trims = [];
      const outcome = trimVideoClip('p1', content, 0.5, 2.5);
      if (refusal) await expect(outcome).rejects.toBe(refusal);
      else expect((await outcome).relativePath).toMatch(CLIP_NAME);

      const [{ args, source: seen }] = trims;
      const copy = String(args.inputPath).slice(PROJECT.length + 1);
      expect(copy).toMatch(COPY_NAME);
      expect(seen).toEqual(VIDEO_BYTES);
      expect(fake.files.has(`${PROJECT}/${copy}`)).toBe(false);
      expect(projectFiles().some((path) => path.includes('video_trim_source_'))).toBe(false);
    }
    // a host copy never carries the bytes through the page
    const bytesWritten = fake
      .commands('plugin:fs|write_file')
      .some((args) => String(args.path).includes('video_trim_source_'));
    expect(bytesWritten).toBe(!nativeCopy);
  });

  it('cuts in the folder the copy went to when the save folder stopped taking writes', async () => {
    const save = '/media/disk/Zelk';
    localStorage.setItem(scopedStorageKey(SCOPED_KEYS.savePath), save);
    fake.dirs.add(save);
    fake.failures.set(`${save}/p1`, 'failed to create directory: Input/output error');

    await trimVideoClip('p1', OUTSIDE, 1, 2);
    expect(getStorageMode()).toBe('local');
    const [{ args, source }] = trims;
    expect(args.projectDir).toBe(PROJECT);
    expect(String(args.inputPath)).toMatch(new RegExp(`^${PROJECT}/assets/videos/video_trim_source_`));
    expect(source).toEqual(VIDEO_BYTES);
  });
});

describe('joinFolderPath', () => {
  it.each([
    ['/w/p1', 'assets/videos/a.mp4', '/w/p1/assets/videos/a.mp4'],
    ['/w/p1/', '/assets/videos/a.mp4', '/w/p1/assets/videos/a.mp4'],
    ['C:\\w\\p1\\\\', '\\/assets/a.mp4', 'C:\\w\\p1/assets/a.mp4'],
  ])('joins %s and %s with one separator', (folder, relative, expected) => {
    expect(joinFolderPath(folder, relative)).toBe(expected);
  });
});
