// Image generation from the real host against the stand-in: WebKit's own fetch failing on a
// dropped answer, the host's HTTP service carrying a multipart relay edit, and a refused relay key.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { signInOnDesktop } from '../harness/account';
import { callInDesktop, chargesFor, jobsOf, recordedRequests, valueOf } from '../harness/ai';
import type { DesktopApp } from '../harness/desktop';
import { CLOUD_PORT, cloudPortFreeFor, useDesktopSuite } from '../harness/suite';

const cloudPortFree = await cloudPortFreeFor('desktop image test');

const ACCOUNT = 'images@example.com';
const PASSWORD = 'images-pass';
const RELAY = `http://127.0.0.1:${CLOUD_PORT}/relay/v1`;
const RELAY_KEY = 'zelk-local-relay';
// 1×1 PNG pictures of two colours, as the canvas would hand over local references.
const RED = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==';
const BLUE = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPj/HwADBwIAMCbHYQAAAABJRU5ErkJggg==';

interface ImageResult {
  urls: string[];
  executionMode: string;
}

describe.skipIf(!cloudPortFree)('image generation in the desktop host', () => {
  let app: DesktopApp;
  const suite = useDesktopSuite({
    account: { account: ACCOUNT, password: PASSWORD },
    keyring: true,
    instantJobs: true,
  });
  beforeAll(async () => {
    app = await suite.launch();
    await signInOnDesktop(app, ACCOUNT, PASSWORD);
  });
  afterAll(async () => {
    await app?.close();
  });

  it('a cloud answer dropped after the job was accepted stays running and is recovered once paid', async () => {
    const operationId = 'desktop-dropped-image';
    await suite.cloud.control('faults', {
      path: '/api/ai/images/generations',
      method: 'POST',
      afterHandler: true,
      dropConnection: true,
      times: 1,
    });
    const lost = await callInDesktop(app, 'ai.image.generateImages', '', '', 'gpt-image-2', '猫', '64x64', 1, {
      operationId,
    });
    expect(lost).toMatchObject({ ok: false, name: 'MediaTaskStillProcessingError' });
    expect(lost.ok || lost.message).toContain(operationId);

    const made = (await jobsOf(suite.cloud)).filter((job) => job.kind === 'image');
    expect(made).toHaveLength(1);
    const recovered = valueOf(
      await callInDesktop<ImageResult>(app, 'ai.imageRecovery.recoverImageRequest', 'gpt-image-2', operationId, 5_000),
    );
    expect(recovered.urls).toHaveLength(1);
    expect(JSON.stringify(made[0].result)).toContain(recovered.urls[0]);
    const again = valueOf(
      await callInDesktop<ImageResult>(app, 'ai.imageRecovery.recoverImageRequest', 'gpt-image-2', operationId, 5_000),
    );
    expect(again.urls).toEqual(recovered.urls);
    expect((await chargesFor(suite.cloud, operationId)).map((charge) => charge.type)).toEqual(['consume']);
  });

  it('a relay edit with two references arrives as multipart with image and image[]', async () => {
    const references = [RED, BLUE].map((base64) => `data:image/png;base64,${base64}`);
    const edited = valueOf(
      await callInDesktop<ImageResult>(
        app,
        'ai.image.editImages',
        RELAY,
        RELAY_KEY,
        'relay-image',
        '合成两张图',
        references,
        '64x64',
        1,
        { operationId: 'desktop-relay-edit' },
      ),
    );
    expect(edited.urls).toHaveLength(1);
    const [sent] = await recordedRequests(suite.cloud, '/relay/v1/images/edits');
    expect(sent).toMatchObject({ method: 'POST', status: 200, idempotencyKey: 'desktop-relay-edit' });
    expect(sent.headers['content-type']).toMatch(/^multipart\/form-data; boundary=/);
    const files = sent.fields?.filter((field) => field.filename) ?? [];
    expect(files.map(({ name, contentType, size }) => ({ name, contentType, size }))).toEqual([
      { name: 'image', contentType: 'image/png', size: atob(RED).length },
      { name: 'image[]', contentType: 'image/png', size: atob(BLUE).length },
    ]);
    expect(sent.fields).toContainEqual(expect.objectContaining({ name: 'prompt', value: '合成两张图' }));
  });

  it.each([
    ['an image generation', 'ai.image.generateImages', [RELAY, 'wrong-key', 'relay-image', '树', '64x64', 1]],
    ['a chat', 'ai.text.chatCompletion', [RELAY, 'wrong-key', 'relay-chat', [{ role: 'user', content: '你好' }]]],
  ])('%s with a wrong relay key ends with the 401 text and its hint', async (_, path, args) => {
    const refused = await callInDesktop(app, path, ...args);
    expect(refused.ok).toBe(false);
    const { message } = refused as { message: string };
    expect(message).toMatch(/失败：401 /);
    expect(message).toContain('API Key 验证未通过，请检查密钥是否正确或是否已过期。');
  });
});
