// Audio on the real host: a Suno node gets two songs and plays the one chosen in its switcher; a
// job held by the stand-in outlives a page reload and is recovered by its ids, submitted and
// charged once; speech an own relay answers as bare bytes is kept in the project and plays after a
// restart.
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { waitForTestId } from '../harness/account';
import { chargesFor, recordedRequests } from '../harness/ai';
import type { DesktopApp } from '../harness/desktop';
import { giveModelARelay } from '../harness/modelSettings';
import { waitFor } from '../harness/processes';
import { clickWhenSteady } from '../harness/steady';
import {
  cardSelector,
  placeAndSelectAudioNode,
  readNode,
  readStoredNode,
  showView,
  waitForWorkspace,
} from '../harness/workspace';
import { cloudPortFreeFor, useDesktopSuite } from '../harness/suite';

const cloudPortFree = await cloudPortFreeFor('desktop audio test');

const ACCOUNT = 'song@example.com';
const PASSWORD = 'song-pass';
const SUBMIT_PATH = '/api/ai/suno/submit/music';
/** Long enough that only the release control ends a held job. */
const HELD_MS = 600_000;
const SPEECH_MODEL = 'minimax-speech-2.6-hd';
const RELAY = { baseUrl: 'http://127.0.0.1:8787/relay', key: 'zelk-local-relay' };
const RELAY_SPEECH_PATH = '/relay/v1/audio/speech';

interface StoredNode {
  id: string;
  content?: string;
  generationStatus?: string;
  audioTracks?: Array<{ audioIndex: number; url: string; displayLabel?: string }>;
  audioActiveTrackIndex?: number;
  mediaTask?: { operationId: string; taskId?: string; phase: string; billingReported?: boolean };
}

const byId = cardSelector;

const nodeOf = (app: DesktopApp, id: string) => readNode<StoredNode>(app, id);

const storedNode = (app: DesktopApp, projectId: string, id: string) => readStoredNode<StoredNode>(app, projectId, id);

/** Puts one audio node on an empty canvas, selects it and presses Generate. */
async function generateAudio(app: DesktopApp, id: string, prompt: string, modelId = 'suno-5.5'): Promise<void> {
  await placeAndSelectAudioNode(app, { id, name: '雨夜', modelId, prompt });
  await waitForTestId(app, 'canvas-node-generate');
  // the prompt bar comes in with the selection: a press while it still moves can miss its button
  await clickWhenSteady(app, `${byId(id)} [data-testid="canvas-node-generate"]`);
}

const succeeded = (app: DesktopApp, id: string) =>
  waitFor(async () => {
    const node = await nodeOf(app, id);
    return node?.generationStatus === 'success' ? node : undefined;
  }, 'the audio to succeed');

/** Presses the node's play button and waits until its player runs. */
async function playsOnAClick(app: DesktopApp, id: string): Promise<{ paused: boolean; time: number }> {
  await app.driver.click(`${byId(id)} button[aria-label="播放音频"]`);
  return waitFor(async () => {
    const state = await app.driver.execute<{ paused: boolean; time: number } | null>(
      `const audio = document.querySelector(arguments[0] + ' audio');
         return audio ? { paused: audio.paused, time: audio.currentTime } : null;`,
      [byId(id)],
    );
    return state && !state.paused && state.time > 0.2 ? state : undefined;
  }, `${id} to play`);
}

const switcherLabels = (app: DesktopApp, id: string) =>
  app.driver.execute<string[]>(
    `return [...document.querySelectorAll(arguments[0] + ' [data-testid="canvas-audio-track-switcher"] button')].map((b) => b.textContent);`,
    [byId(id)],
  );

describe.skipIf(!cloudPortFree)('music on the desktop', () => {
  let app: DesktopApp;
  // The session is kept in the keyring, so it outlives the reload.
  const suite = useDesktopSuite({
    account: { account: ACCOUNT, password: PASSWORD },
    keyring: true,
    dataFolder: 'audio-generation-data',
    instantJobs: true,
  });
  beforeAll(async () => {
    ({ app } = await suite.launchSignedIn());
  }, 180_000);
  afterAll(async () => {
    await app?.close().catch(() => undefined);
  });

  it('a Suno node gets two songs; the second, chosen in the switcher, plays on a click', async () => {
    await generateAudio(app, 'song-a', '雨夜重逢的流行歌');
    const done = await succeeded(app, 'song-a');
    expect(done.audioTracks?.map((track) => track.displayLabel)).toEqual(['第一首', '第二首']);
    expect(done.content).toBe(done.audioTracks![0].url);
    await waitFor(
      async () => ((await switcherLabels(app, 'song-a')).join('|') === '第一首|第二首' ? true : undefined),
      'the switcher',
    );
    await app.driver.click(`${byId('song-a')} [data-testid="canvas-audio-track-switcher"] button:nth-child(2)`);
    const second = done.audioTracks![1].url;
    await waitFor(
      async () => ((await nodeOf(app, 'song-a'))?.content === second ? true : undefined),
      'the second song',
    );
    expect((await playsOnAClick(app, 'song-a')).paused).toBe(false);
    expect((await nodeOf(app, 'song-a'))?.audioActiveTrackIndex).toBe(2);
  });

  it('a held music job outlives a page reload: one submit, both songs, one consume', async () => {
    await suite.cloud.control('jobs/behaviour', { kind: 'sunoMusic', durationMs: HELD_MS });
    const { projectId } = await waitForWorkspace(app);
    await generateAudio(app, 'song-b', '海边的夏夜');
    const task = await waitFor(async () => {
      const node = await storedNode(app, projectId!, 'song-b');
      return node?.mediaTask?.taskId ? node.mediaTask : undefined;
    }, 'project.json to hold the task with its id');
    const { operationId } = task;

    await app.driver.refresh();
    await waitForTestId(app, 'account-bar');
    await waitForWorkspace(app);
    await waitFor(
      async () =>
        (await recordedRequests(suite.cloud, `/api/ai/requests/${operationId}`)).length > 0 ? true : undefined,
      'the recovery query',
    );
    await suite.cloud.control('jobs/release', { id: operationId });

    const done = await succeeded(app, 'song-b');
    expect(done.audioTracks).toHaveLength(2);
    expect(done.mediaTask).toMatchObject({ operationId, phase: 'success', billingReported: true });
    const submits = (await recordedRequests(suite.cloud, SUBMIT_PATH)).filter(
      (request) => request.headers['x-zelk-request-id'] === operationId,
    );
    expect(submits).toHaveLength(1);
    expect((await chargesFor(suite.cloud, operationId)).map((charge) => charge.type)).toEqual(['consume']);
    await waitFor(
      async () => ((await switcherLabels(app, 'song-b')).join('|') === '第一首|第二首' ? true : undefined),
      'the switcher after the reload',
    );
  });

  it('speech an own relay answers as bare WAV bytes is kept in the project and plays after a restart', async () => {
    await suite.cloud.control('relay', { rawSpeech: true });
    await giveModelARelay(app, 'music', SPEECH_MODEL, RELAY);
    const { projectId } = await waitForWorkspace(app);
    await generateAudio(app, 'speech-a', '欢迎来到我们的节目', SPEECH_MODEL);
    const done = await succeeded(app, 'speech-a');
    expect(await recordedRequests(suite.cloud, RELAY_SPEECH_PATH)).toHaveLength(1);
    expect(done.content).toMatch(/^assets\/audio\/[^/]+\.wav$/);
    expect(done.audioTracks?.map((track) => track.url)).toEqual([done.content]);
    const stored = await readFile(join(app.dataHome, 'com.zelk.studio', 'workspace', projectId!, done.content!));
    expect(stored.subarray(0, 4).toString('latin1')).toBe('RIFF');
    await waitFor(
      async () => ((await storedNode(app, projectId!, 'speech-a'))?.content === done.content ? true : undefined),
      'project.json to hold the stored speech',
    );

    await app.close();
    app = await suite.launch();
    await waitForWorkspace(app);
    await showView(app, { zoom: 1, centerX: 400, centerY: 330 });
    await waitFor(
      async () => ((await nodeOf(app, 'speech-a'))?.content === done.content ? true : undefined),
      'the node',
    );
    await clickWhenSteady(app, byId('speech-a'));
    expect((await playsOnAClick(app, 'speech-a')).paused).toBe(false);
  });
});
