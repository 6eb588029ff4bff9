import { writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchDesktopApp, type DesktopApp } from '../harness/desktop';

describe('own native commands through the bridge', () => {
  let app: DesktopApp;
  beforeAll(async () => {
    app = await launchDesktopApp();
  });
  afterAll(async () => {
    await app?.close();
  });

  it('reads a media file below the home folder as bytes', async () => {
    const path = join(app.home, 'drop.png');
    await writeFile(path, Buffer.from([0, 127, 255, 10]));
    expect(await app.invoke('read_external_file', { path })).toEqual({ ok: true, value: { bytes: [0, 127, 255, 10] } });
    const secret = join(app.home, 'notes.txt');
    await writeFile(secret, 'private');
    const refused = await app.invoke('read_external_file', { path: secret });
    expect(refused.ok).toBe(false);
  });

  it('refuses an invalid model id before the keychain is touched and a missing path for reveal', async () => {
    expect(await app.invoke('get_model_api_key', { modelId: '　' })).toEqual({ ok: false, error: '无效的模型 ID' });
    expect(await app.invoke('reveal_file_in_folder', { path: join(app.home, 'gone.png') })).toEqual({
      ok: false,
      error: '素材文件不存在，可能已被移动或删除',
    });
  });
});
