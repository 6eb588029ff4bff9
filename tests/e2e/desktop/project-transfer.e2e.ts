import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { cp, mkdir, readFile, readdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { signInOnDesktop } from '../harness/account';
import type { DesktopApp } from '../harness/desktop';
import { mediaInDesktop } from '../harness/media';
import { makeTempDir, removeDir, runTool, waitFor } from '../harness/processes';
import { xinputFor } from '../harness/xinput';
import { callWorkspace, chooseMenuEntry, readWorkspace, waitForWorkspace } from '../harness/workspace';
import { cloudPortFreeFor, useDesktopSuite } from '../harness/suite';

// Two hosts on their own data folders, one account: what one saves from the account menu, the
// other opens. The panels are answered from a script file the host reads under automation.
const cloudPortFree = await cloudPortFreeFor('project transfer test');

const ACCOUNT = 'transfer@example.com';
const PASSWORD = 'transfer-pass';

const sha256 = (bytes: Buffer) => createHash('sha256').update(bytes).digest('hex');
const workspaceDir = (app: DesktopApp) => join(app.dataHome, 'com.zelk.studio', 'workspace');

/** Waits for the toast's text, and the reason beneath it (none unless given, or one that passes a test). */
async function toastShows(
  app: DesktopApp,
  text: string,
  reason: string | null | ((beneath: string | null) => boolean) = null,
): Promise<void> {
  await waitFor(
    async () => {
      const [head, beneath] = await app.driver.execute<[string | null, string | null]>(
        `const toast = document.querySelector('[data-testid="toast"]');
         return [toast?.firstChild?.textContent ?? null,
                 toast?.querySelector('[data-testid="toast-reason"]')?.textContent ?? null];`,
      );
      const reasonShown = typeof reason === 'function' ? reason(beneath) : beneath === reason;
      return head === text && reasonShown ? true : undefined;
    },
    reason === null ? `the toast "${text}"` : `the toast "${text}" with its reason`,
    60_000,
    25,
  );
}

/** Waits for the canvas to show another project than `previous`, with its two pictures. */
const openedProject = (app: DesktopApp, previous: string | null) =>
  waitFor(async () => {
    const reading = await readWorkspace(app);
    return reading && reading.inSyncProjectId !== previous && reading.nodes.length === 2 ? reading : undefined;
  }, 'the opened project on the canvas');

async function errorLogs(app: DesktopApp): Promise<Array<{ message: string; details: unknown }>> {
  return app.driver.execute(
    `return window.__ZELK_PROJECTS_AUTOMATION__.listAppLogs().filter((entry) => entry.level === 'error')`,
  );
}

const projectList = async (app: DesktopApp) =>
  (
    JSON.parse(await readFile(join(workspaceDir(app), '_zelk_studio_meta.json'), 'utf8')) as {
      projects: Array<{ id: string }>;
    }
  ).projects.map((record) => record.id);

describe.skipIf(!cloudPortFree)('whole projects between two desktop hosts', () => {
  let tmp: string;
  const suite = useDesktopSuite({ account: { account: ACCOUNT, password: PASSWORD } });
  beforeAll(async () => {
    tmp = await makeTempDir('transfer');
    await mkdir(join(tmp, 'out'));
  });
  afterAll(async () => {
    await removeDir(tmp);
  });

  async function launch(name: string, answers: unknown[]): Promise<DesktopApp> {
    const script = join(tmp, `${name}-answers.json`);
    await writeFile(script, JSON.stringify(answers));
    const app = await suite.launch({ dataHome: join(tmp, `${name}-data`), env: { ZELK_DIALOG_SCRIPT: script } });
    await signInOnDesktop(app, ACCOUNT, PASSWORD);
    return app;
  }

  it('exports a portable folder and a .zelk file from one host and opens both in the other', async () => {
    const folder = join(tmp, 'out', 'Demo.zelkproject');
    const zelkFile = join(tmp, 'out', 'A.zelk');
    const flipped = join(tmp, 'flipped.zelkproject');

    // host A: two images copied into its project, then both exports
    const a = await launch('a', [join(tmp, 'out', 'Demo'), zelkFile]);
    const start = await waitForWorkspace(a);
    const incoming = join(a.dataHome, 'com.zelk.studio', 'incoming');
    await mkdir(incoming, { recursive: true });
    const pictures: Record<string, string> = {};
    for (const [name, color] of [
      ['red.png', 'red'],
      ['green.png', 'green'],
    ]) {
      execFileSync('ffmpeg', [
        '-loglevel',
        'error',
        '-y',
        '-f',
        'lavfi',
        '-i',
        `color=c=${color}:s=64x48`,
        '-frames:v',
        '1',
        join(incoming, name),
      ]);
      const imported = await mediaInDesktop<{ relativePath: string }>(a, 'import', {
        projectId: start.projectId,
        source: { kind: 'path', path: join(incoming, name) },
      });
      expect(imported.relativePath).toMatch(/^assets\/images\//);
      pictures[imported.relativePath] = name;
    }
    const references = Object.keys(pictures);
    await callWorkspace(
      a,
      'setNodes',
      references.map((content, index) => ({ id: `pic-${index}`, type: 'image', x: index * 400, y: 0, content })),
    );
    const projectFile = join(workspaceDir(a), String(start.projectId), 'project.json');
    await waitFor(async () => {
      const text = await readFile(projectFile, 'utf8').catch(() => '');
      return text.includes(references[1]) ? true : undefined;
    }, 'the images in project.json');

    await chooseMenuEntry(a, '保存完整工程文件夹');
    await toastShows(a, '大型便携工程文件夹已保存');
    const manifest = JSON.parse(await readFile(join(folder, 'manifest.json'), 'utf8'));
    expect(manifest).toMatchObject({
      kind: 'zelk-ai-studio-portable-project',
      version: 1,
      // the name the project shows, as the save panel offered it
      project: { name: '未命名项目' },
    });
    const exportedSnapshot = JSON.parse(await readFile(join(folder, 'project.json'), 'utf8'));
    const exportedReferences = exportedSnapshot.nodes.map((node: { content: string }) => node.content);
    expect(manifest.assets.map((asset: { path: string }) => asset.path).sort()).toEqual([...exportedReferences].sort());
    expect([...exportedReferences].sort()).toEqual([...references].sort());
    for (const asset of manifest.assets as Array<{ path: string; sizeBytes: number; sha256: string }>) {
      const original = await readFile(join(incoming, pictures[asset.path]));
      expect(asset.sizeBytes).toBe(original.length);
      expect(asset.sha256).toBe(sha256(original));
    }

    await chooseMenuEntry(a, '保存兼容小型 .zelk');
    await toastShows(a, '工程文件已保存');
    expect(JSON.parse(await readFile(zelkFile, 'utf8')).assets).toHaveLength(2);
    await a.close();

    // host B on a fresh data folder: the folder, a damaged copy of it, then the .zelk file
    await cp(folder, flipped, { recursive: true });
    const damaged = join(flipped, references[0]);
    const bytes = await readFile(damaged);
    bytes[bytes.length - 1] ^= 0xff;
    await writeFile(damaged, bytes);

    const b = await launch('b', [folder, flipped, zelkFile]);
    const before = await waitForWorkspace(b);
    await chooseMenuEntry(b, '打开完整工程文件夹');
    await toastShows(b, '便携工程已打开，已校验 2 个素材');
    const opened = await openedProject(b, before.projectId);
    expect(opened.nodes.map((node) => node.content).sort()).toEqual([...references].sort());
    for (const reference of references) {
      const copy = await readFile(join(workspaceDir(b), String(opened.projectId), reference));
      expect(sha256(copy)).toBe(sha256(await readFile(join(incoming, pictures[reference]))));
    }
    const drawn = await b.driver.execute<string[]>(
      'return [...document.querySelectorAll(\'[data-testid="canvas-node"]\')].map((node) => node.dataset.nodeId)',
    );
    expect(drawn.sort()).toEqual(['pic-0', 'pic-1']);
    const projectsAfterFolder = await projectList(b);

    await chooseMenuEntry(b, '打开完整工程文件夹');
    const damagedReason = `便携工程素材校验失败：${references[0]}`;
    await toastShows(b, '便携工程文件夹打开失败', (beneath) => beneath?.includes(damagedReason) === true);
    const failure = (await errorLogs(b)).find((entry) => entry.message === 'Failed to import portable project folder');
    expect(String(failure?.details)).toContain(`便携工程素材校验失败：${references[0]}`);
    expect(await projectList(b)).toEqual(projectsAfterFolder);
    expect((await readWorkspace(b))?.projectId).toBe(opened.projectId);
    expect(await readdir(workspaceDir(b))).toHaveLength(projectsAfterFolder.length + 1);

    await chooseMenuEntry(b, '打开 .zelk');
    await toastShows(b, '工程已作为新项目打开');
    const fromFile = await openedProject(b, opened.projectId);
    const restored = fromFile.nodes.map((node) => String(node.content));
    expect(restored.every((content) => content.startsWith('assets/images/'))).toBe(true);
    const digests = await Promise.all(
      restored.map(async (reference) =>
        sha256(await readFile(join(workspaceDir(b), String(fromFile.projectId), reference))),
      ),
    );
    const originals = await Promise.all(
      references.map(async (reference) => sha256(await readFile(join(incoming, pictures[reference])))),
    );
    expect(digests.sort()).toEqual(originals.sort());
  }, 180_000);
});

/** Mounts a tmpfs of `size` at `path`; false where the test may not mount (not root). */
async function mountTmpfs(path: string, options: string): Promise<boolean> {
  await mkdir(path, { recursive: true });
  return runTool('mount', ['-t', 'tmpfs', '-o', options, 'tmpfs', path]).then(
    () => true,
    () => false,
  );
}

describe.skipIf(!cloudPortFree)('saves the host refuses, through the real save panel', () => {
  let tmp: string;
  const mounts: string[] = [];
  const suite = useDesktopSuite({ account: { account: ACCOUNT, password: PASSWORD } });
  beforeAll(async () => {
    tmp = await makeTempDir('refused-saves');
    await mkdir(join(tmp, 'out'));
  });
  afterAll(async () => {
    for (const mount of mounts) await runTool('umount', [mount]).catch(() => undefined);
    await removeDir(tmp);
  });

  /** Waits for the panel, types the whole path into its name field by hand and presses Enter. */
  async function answerPanel(app: DesktopApp, title: string, path: string): Promise<void> {
    const env = { ...process.env, DISPLAY: app.display };
    const panel = await waitFor(
      async () => {
        const found = await runTool('xdotool', ['search', '--onlyvisible', '--name', title], { env }).catch(() => null);
        return found?.stdout.trim().split('\n')[0] || undefined;
      },
      `the save panel "${title}"`,
      30_000,
    );
    await runTool('xdotool', ['windowfocus', '--sync', panel], { env });
    const input = await xinputFor(app);
    await input.key('ctrl+a');
    await input.type(path);
    // the name field completes what it knows: wait until it shows the path as typed
    await new Promise((done) => setTimeout(done, 300));
    await input.key('Return');
  }

  it('names the reason: an existing portable folder, a read-only folder, a full disk', async () => {
    const app = await suite.launch({ dataHome: join(tmp, 'data') });
    await signInOnDesktop(app, ACCOUNT, PASSWORD);
    await waitForWorkspace(app);

    // a file where the folder would go: the panel must take the name without offering to replace it
    const taken = join(tmp, 'out', 'Taken.zelkproject');
    await writeFile(taken, 'kept');
    await chooseMenuEntry(app, '保存完整工程文件夹');
    await answerPanel(app, '保存大型便携工程文件夹', taken);
    await toastShows(app, '便携工程文件夹保存失败', '同名便携工程已存在，请使用新名称保存');
    expect(await readFile(taken, 'utf8')).toBe('kept');

    const readOnly = join(tmp, 'read-only');
    const full = join(tmp, 'full');
    if (!(await mountTmpfs(readOnly, 'ro,size=1m')) || !(await mountTmpfs(full, 'size=64k'))) return;
    mounts.push(readOnly, full);
    await writeFile(join(full, 'filler'), Buffer.alloc(64 * 1024)).catch(() => undefined);
    for (const [folder, reason] of [
      [readOnly, 'Read-only file system'],
      [full, 'No space left on device'],
    ]) {
      await chooseMenuEntry(app, '保存兼容小型 .zelk');
      await answerPanel(app, '保存 ZelkAI 工程', join(folder, 'Trip.zelk'));
      await waitFor(
        async () => {
          const beneath = await app.driver.execute<string | null>(
            'return document.querySelector(\'[data-testid="toast-reason"]\')?.textContent ?? null',
          );
          return beneath?.includes(reason) ? true : undefined;
        },
        `the reason "${reason}" under the toast`,
        60_000,
      );
      expect(
        await app.driver.execute<string | null>(
          'return document.querySelector(\'[data-testid="toast"]\')?.firstChild?.textContent ?? null',
        ),
      ).toBe('工程文件保存失败');
    }
    await app.close();
  }, 240_000);
});
