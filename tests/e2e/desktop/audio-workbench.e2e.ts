// The audio workbench on the real host: a Suno node's dialog writes the prompt from a scene
// template and from the text model, copies its request and closes by its button and by Escape; a
// speech node's dialog clones a voice from a sample and refuses one that is too short.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { waitForTestId } from '../harness/account';
import { chargesFor, recordedRequests } from '../harness/ai';
import type { DesktopApp } from '../harness/desktop';
import { waitFor } from '../harness/processes';
import { cardSelector, placeAndSelectAudioNode, readNode, readStoredNode } from '../harness/workspace';
import { cloudPortFreeFor, useDesktopSuite } from '../harness/suite';

const cloudPortFree = await cloudPortFreeFor('desktop audio workbench test');

const ACCOUNT = 'bench@example.com';
const PASSWORD = 'bench-pass';
const ESCAPE = '\uE00C';
const DIALOG = '[data-testid="audio-node-workbench"]';
const CLOSE = `${DIALOG} button[aria-label="关闭音频工作台"]`;
const CUT_PROMPT = '适合短视频快剪的卡点音乐，鼓点明确，段落转换清晰，前五秒快速建立记忆点。';
const UPLOAD_PATH = '/api/ai/voice-clone/upload';
const CLONE_PATH = '/api/ai/voice-clone';
const LYRICS = '[Verse]\n雨停在站台\n[Chorus]\n我们终于又相遇';
const MUSIC_PATH = '/api/ai/suno/submit/music';
const FOLLOW_UP_NOTICE = '任务已提交；结果会写回当前音频节点，并保留到音频历史。';

interface StoredNode {
  id: string;
  promptText?: string;
  audioStyle?: string;
  audioCustomMode?: boolean;
  audioWorkbenchSection?: string;
  generationStatus?: string;
  mediaTask?: { taskId?: string };
  audioCustomVoiceId?: string;
  audioCloneRouteId?: string;
}

const byId = cardSelector;
/** A button of the dialog known by its text (or the text of one of its parts). */
const dialogButton = (text: string) =>
  `//*[@data-testid="audio-node-workbench"]//button[normalize-space(.)="${text}" or .//span[normalize-space(.)="${text}"]]`;

const nodeOf = (app: DesktopApp, id: string) => readNode<StoredNode>(app, id);

const storedNode = (app: DesktopApp, projectId: string, id: string) => readStoredNode<StoredNode>(app, projectId, id);

const dialogText = (app: DesktopApp) =>
  app.driver.execute<string>(`return document.querySelector(arguments[0])?.textContent ?? '';`, [DIALOG]);

/** A mono sine tone of `seconds` as WAV. */
const sineWav = (path: string, seconds: number) =>
  promisify(execFile)('ffmpeg', [
    '-v',
    'error',
    '-y',
    '-f',
    'lavfi',
    '-i',
    `sine=frequency=440:duration=${seconds}`,
    '-ac',
    '1',
    '-ar',
    '16000',
    path,
  ]);

/** Clicks the element at the XPath with trusted pointer input at its centre, scrolled into view. */
async function press(app: DesktopApp, xpath: string): Promise<void> {
  const at = await waitFor(
    async () =>
      (await app.driver.execute<{ x: number; y: number } | null>(
        `const el = document.evaluate(arguments[0], document, null, 9, null).singleNodeValue;
         if (!el) return null;
         el.scrollIntoView({ block: 'center' });
         const r = el.getBoundingClientRect();
         return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`,
        [xpath],
      )) ?? undefined,
    xpath,
  );
  await app.driver.pointerDrag(at, at, { steps: 1 });
}

const enabled = (app: DesktopApp, xpath: string) =>
  app.driver.execute<boolean>(
    `const el = document.evaluate(arguments[0], document, null, 9, null).singleNodeValue;
     return !!el && !el.disabled;`,
    [xpath],
  );

const dialogOpen = (app: DesktopApp) =>
  app.driver.execute<boolean>(`return !!document.querySelector(arguments[0]);`, [DIALOG]);

const waitDialog = (app: DesktopApp, open: boolean, what: string) =>
  waitFor(async () => ((await dialogOpen(app)) === open ? true : undefined), what);

/** Puts one audio node on an empty canvas and selects it, so its prompt bar shows. */
async function placeAudioNode(app: DesktopApp, id: string, modelId: string, prompt: string): Promise<void> {
  await placeAndSelectAudioNode(app, { id, name: '工作台', modelId, prompt });
  await waitForTestId(app, 'canvas-audio-workbench');
}

async function openWorkbench(app: DesktopApp): Promise<void> {
  await app.driver.click('[data-testid="canvas-audio-workbench"]');
  await waitDialog(app, true, 'the workbench to open');
}

describe.skipIf(!cloudPortFree)('the audio workbench on the desktop', () => {
  let app: DesktopApp;
  let projectId: string;
  const suite = useDesktopSuite({
    account: { account: ACCOUNT, password: PASSWORD },
    keyring: true,
    dataFolder: 'audio-workbench-data',
    instantJobs: true,
  });
  beforeAll(async () => {
    // The music route offers extend and stems only, so cover shows as unavailable.
    await suite.cloud.control('routes', {
      model: 'suno-5.5',
      endpointKind: 'sunoMusic',
      routes: [
        {
          id: 'music-primary',
          name: 'Music primary',
          provider: 'localcloud',
          selectable: true,
          capabilities: { advancedActions: ['extend', 'stems'] },
        },
      ],
    });
    const launched = await suite.launchSignedIn();
    app = launched.app;
    projectId = launched.reading.projectId!;
  }, 180_000);
  afterAll(async () => {
    await app?.close().catch(() => undefined);
  });

  it('a Suno node: template and text model write the prompt, copy, close by button and by Escape', async () => {
    await placeAudioNode(app, 'bench-song', 'suno-5.5', '雨夜重逢');
    await openWorkbench(app);
    expect(await app.driver.hasXPath(dialogButton('创作'))).toBe(true);
    expect(await app.driver.hasXPath(dialogButton('声音与音色'))).toBe(false);

    await press(app, dialogButton('快剪卡点'));
    const styled = await waitFor(async () => {
      const node = await nodeOf(app, 'bench-song');
      return node?.audioStyle === '电子, Hip-Hop' && node.promptText === CUT_PROMPT ? node : undefined;
    }, 'project.json to hold the template');
    expect(styled.audioCustomMode).toBe(false);

    await suite.cloud.control('chat/replies', { reply: LYRICS });
    await press(app, dialogButton('写歌词'));
    await app.driver.type(`${DIALOG} textarea`, '雨夜重逢的流行歌');
    await press(app, dialogButton('生成并写入编辑栏'));
    const written = await waitFor(async () => {
      const node = await nodeOf(app, 'bench-song');
      return node?.promptText === LYRICS ? node : undefined;
    }, 'the canned lyrics in the prompt');
    expect(written.audioCustomMode).toBe(true);

    await press(app, dialogButton('复制'));
    await waitFor(async () => ((await app.driver.hasXPath(dialogButton('已复制'))) ? true : undefined), '已复制');

    // The guide section is kept on the node and shown again on reopening.
    await press(app, dialogButton('模型教程'));
    await waitForTestId(app, 'audio-model-guide');
    // Nothing stands over the close button, though the account bar shares its corner of the window.
    const uncovered = await app.driver.execute<boolean[]>(
      `const button = document.querySelector(arguments[0]);
       const r = button.getBoundingClientRect();
       return [[r.left + 2, r.top + 2], [r.right - 2, r.top + 2], [r.left + r.width / 2, r.top + r.height / 2]]
         .map(([x, y]) => button.contains(document.elementFromPoint(x, y)));`,
      [CLOSE],
    );
    expect(uncovered).toEqual([true, true, true]);
    await app.driver.click(CLOSE);
    await waitDialog(app, false, 'the close button to close the workbench');

    await openWorkbench(app);
    await waitForTestId(app, 'audio-model-guide');
    await app.driver.keyChord([ESCAPE]);
    await waitDialog(app, false, 'Escape to close the workbench');
    await waitFor(
      async () =>
        (await storedNode(app, projectId, 'bench-song'))?.audioWorkbenchSection === 'guide' ? true : undefined,
      'project.json to keep the section',
    );
  });

  it('a Suno node after a generation: the badge names its task, cover is dimmed, extend submits once', async () => {
    await placeAudioNode(app, 'bench-extend', 'suno-5.5', '海边的夏夜');
    await app.driver.click(`${byId('bench-extend')} [data-testid="canvas-node-generate"]`);
    const song = await waitFor(async () => {
      const node = await nodeOf(app, 'bench-extend');
      return node?.generationStatus === 'success' && node.mediaTask?.taskId ? node : undefined;
    }, 'the song to succeed');
    const sourceTaskId = song.mediaTask!.taskId!;

    await openWorkbench(app);
    await waitFor(
      async () => ((await dialogText(app)).includes(`源任务 ${sourceTaskId.slice(-8)} · 第1首`) ? true : undefined),
      'the source badge',
    );
    // The route's actions arrive after the dialog opens; until then every action is dimmed.
    await waitFor(
      async () => ((await enabled(app, dialogButton('执行续写'))) ? true : undefined),
      '续写 to be offered',
    );
    expect(await enabled(app, dialogButton('翻唱'))).toBe(false);

    await press(app, dialogButton('执行续写'));
    await waitFor(
      async () => ((await dialogText(app)).includes(FOLLOW_UP_NOTICE) ? true : undefined),
      'the follow-up notice',
    );
    const extendSubmits = (await recordedRequests(suite.cloud, MUSIC_PATH)).filter(
      (request) => (request.body as { action?: string }).action === 'extend',
    );
    expect(extendSubmits).toHaveLength(1);
    expect(extendSubmits[0].body).toMatchObject({ source_task_id: sourceTaskId, continue_at: 30 });
    await app.driver.keyChord([ESCAPE]);
    await waitDialog(app, false, 'Escape to close the workbench');
  });

  it('a MiniMax speech node clones a voice from a 12 s sample and refuses a 9 s one', async () => {
    const long = join(suite.dataHome, 'voice-12s.wav');
    const short = join(suite.dataHome, 'voice-9s.wav');
    await Promise.all([sineWav(long, 12), sineWav(short, 9)]);
    await placeAudioNode(app, 'bench-voice', 'minimax-speech-2.6-hd', '欢迎来到我们的节目');
    await openWorkbench(app);
    await press(app, dialogButton('声音与音色'));
    await app.driver.type(`${DIALOG} input[type="file"]`, long);
    await waitFor(
      async () => ((await dialogText(app)).includes('样本时长 12 秒') ? true : undefined),
      'the sample length',
    );

    await press(app, dialogButton('上传并创建音色'));
    await waitFor(async () => ((await dialogText(app)).includes('已创建') ? true : undefined), '已创建');
    const stored = await waitFor(async () => {
      const node = await nodeOf(app, 'bench-voice');
      return node?.audioCustomVoiceId ? node : undefined;
    }, 'project.json to hold the voice id');
    const uploads = await recordedRequests(suite.cloud, UPLOAD_PATH);
    const clones = await recordedRequests(suite.cloud, CLONE_PATH);
    expect(uploads).toHaveLength(1);
    expect(clones).toHaveLength(1);
    expect(clones[0].body).toMatchObject({ voice_id: stored.audioCustomVoiceId });
    // The clone goes to the route that took the sample.
    expect(stored.audioCloneRouteId).toBe('speech-primary');
    expect(clones[0].headers['x-zelk-route-id']).toBe(stored.audioCloneRouteId);
    const operationId = clones[0].headers['x-zelk-request-id'];
    expect((await chargesFor(suite.cloud, operationId)).map((charge) => charge.type)).toEqual(['consume']);

    await app.driver.type(`${DIALOG} input[type="file"]`, short);
    await waitFor(
      async () => ((await dialogText(app)).includes('克隆样本需要 10 秒–5 分钟。') ? true : undefined),
      'the refusal of the short sample',
    );
    await app.driver.keyChord([ESCAPE]);
    await waitDialog(app, false, 'Escape to close the workbench');
  });
});
