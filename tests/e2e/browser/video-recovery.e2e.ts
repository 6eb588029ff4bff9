// A cloud video whose submit answer is lost on the way back to a browser page: the page keeps the
// operation id, finds the task by it and follows it to its end, and the job is paid once.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { registerThroughCard } from '../harness/account';
import { callInBrowser, chargesFor, jobsOf, recordedRequests, valueOf } from '../harness/ai';
import { launchBrowserApp, type BrowserApp } from '../harness/browser';
import { startLocalCloud, type LocalCloud } from '../harness/localcloud';

const ACCOUNT = 'video@example.com';

describe('cloud video recovery in a browser page', () => {
  let cloud: LocalCloud;
  let app: BrowserApp;
  beforeAll(async () => {
    cloud = await startLocalCloud();
    app = await launchBrowserApp({ cloud });
    await registerThroughCard(app.page, ACCOUNT, 'video-pass');
  });
  afterAll(async () => {
    await app?.close();
    await cloud?.stop();
  });

  it('a dropped submit answer is found by operation id and finishes, with one charge', async () => {
    const operationId = 'browser-dropped-video';
    await cloud.control('jobs/behaviour', { kind: 'video', durationMs: 100 });
    await cloud.control('faults', {
      path: '/api/ai/videos/generations',
      method: 'POST',
      afterHandler: true,
      dropConnection: true,
      // Chromium sends the request again when its connection closes before any answer byte, so
      // every answer is lost until the rule is removed; the stand-in joins the copies by the id.
      times: -1,
    });
    const lost = await callInBrowser(app.page, 'ai.video.generateVideo', '', '', 'seedance-2.0', '海浪', {
      duration: 4,
      operationId,
    });
    expect(lost).toMatchObject({ ok: false, name: 'MediaTaskStillProcessingError' });
    expect(lost.ok || lost.message).toContain(operationId);
    await cloud.control('faults', undefined, 'DELETE');
    expect((await recordedRequests(cloud, '/api/ai/videos/generations')).length).toBeGreaterThan(1);

    const found = valueOf(
      await callInBrowser<{ taskId: string }>(app.page, 'ai.videoTask.findVideoTaskByOperationId', operationId),
    );
    const jobs = (await jobsOf(cloud)).filter((made) => made.kind === 'video');
    expect(jobs).toHaveLength(1);
    expect(found.taskId).toBe(jobs[0].taskId);
    const finished = valueOf(
      await callInBrowser<{ url: string; status: string; taskId: string }>(
        app.page,
        'ai.videoTask.resumeVideoTask',
        '',
        '',
        'seedance-2.0',
        found.taskId,
      ),
    );
    expect(finished).toMatchObject({ taskId: found.taskId, status: expect.stringMatching(/^(completed|succeeded)$/) });
    const bytes = new Uint8Array(await (await fetch(finished.url)).arrayBuffer());
    expect(new TextDecoder('latin1').decode(bytes.slice(4, 8))).toBe('ftyp');
    expect((await chargesFor(cloud, operationId)).map((charge) => charge.type)).toEqual(['consume']);
  });
});
