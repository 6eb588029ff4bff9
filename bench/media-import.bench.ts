// Desktop import of a large file by path, in one run of the host under Xvfb: the host copying it
// into the project (what the import does) against reading it into the page and writing it back
// through the bridge, and against `cp` of the same file. Each variant stores the file and proves
// it renders; the figures are the best of a few rounds.
import { execFileSync } from 'node:child_process';
import { mkdir, rm } from 'node:fs/promises';
import { join } from 'node:path';
import { it } from 'vitest';
import { launchDesktopApp, type DesktopApp } from '../tests/e2e/harness/desktop';
import { waitFor } from '../tests/e2e/harness/processes';

const SIZE_MIB = Number(process.env.ZELK_BENCH_IMPORT_MIB ?? 256);
const ROUNDS = Number(process.env.ZELK_BENCH_ROUNDS ?? 2);
/** 48 kHz stereo 16-bit PCM. */
const WAV_BYTES_PER_SECOND = 48_000 * 2 * 2;

// Runs in the page; the work outlives WebDriver's script time-out, so its result is polled.
const startVariant = `
const [variant, path, target, done] = arguments;
window.__ZELK_BENCH_RESULT__ = null;
(async () => {
  for (let i = 0; i < 400 && !window.__ZELK_MEDIA_AUTOMATION__; i += 1) await new Promise((r) => setTimeout(r, 25));
  const surface = window.__ZELK_MEDIA_AUTOMATION__;
  const shell = window.__ZELK_SHELL__;
  const started = performance.now();
  if (variant === 'copy') {
    const media = await surface.importMedia('1', { kind: 'path', path });
    if (!media.relativePath.startsWith('assets/audio/')) throw new Error('not copied: ' + media.relativePath);
  } else {
    const bytes = await shell.invoke('read_external_file', { path });
    const preview = surface.createMediaObjectUrl(new Blob([bytes], { type: 'audio/wav' }));
    await shell.invoke('plugin:fs|write_file', { path: target, data: bytes });
    await surface.probeMediaRender(preview, 'audio');
    await surface.measureImportedMedia(preview, 'audio');
    surface.revokeMediaObjectUrl(preview);
  }
  return performance.now() - started;
})().then((ms) => (window.__ZELK_BENCH_RESULT__ = { ms }), (error) => (window.__ZELK_BENCH_RESULT__ = { error: String(error) }));
done(true);`;

async function timeInPage(app: DesktopApp, variant: 'copy' | 'through-page', path: string, target: string) {
  await app.driver.executeAsync(startVariant, [variant, path, target]);
  const result = await waitFor(
    async () =>
      (await app.driver.execute<{ ms?: number; error?: string } | null>('return window.__ZELK_BENCH_RESULT__')) ??
      undefined,
    `the ${variant} import`,
    240_000,
  );
  if (result.error !== undefined) throw new Error(`${variant}: ${result.error}`);
  return result.ms!;
}

it(`imports a ${SIZE_MIB} MiB file by path`, async () => {
  const app = await launchDesktopApp();
  try {
    const data = join(app.dataHome, 'com.zelk.studio');
    const incoming = join(data, 'incoming');
    const audioFolder = join(data, 'workspace', '1', 'assets', 'audio');
    await mkdir(incoming, { recursive: true });
    await mkdir(audioFolder, { recursive: true });
    const source = join(incoming, 'long.wav');
    const seconds = Math.ceil((SIZE_MIB * 1024 * 1024) / WAV_BYTES_PER_SECOND);
    execFileSync('ffmpeg', [
      '-loglevel',
      'error',
      '-y',
      '-f',
      'lavfi',
      '-i',
      'sine=sample_rate=48000',
      '-ac',
      '2',
      '-t',
      `${seconds}`,
      source,
    ]);

    const best = { copy: Infinity, throughPage: Infinity, cp: Infinity };
    for (let round = 0; round < ROUNDS; round += 1) {
      best.copy = Math.min(best.copy, await timeInPage(app, 'copy', source, ''));
      const target = join(audioFolder, `through_page_${round}.wav`);
      best.throughPage = Math.min(best.throughPage, await timeInPage(app, 'through-page', source, target));
      const started = performance.now();
      execFileSync('cp', [source, join(incoming, `cp_${round}.wav`)]);
      best.cp = Math.min(best.cp, performance.now() - started);
      await rm(join(incoming, `cp_${round}.wav`));
    }
    const ms = (value: number) => `${Math.round(value)} ms`;
    console.log(
      [
        `media import of ${SIZE_MIB} MiB by path (best of ${ROUNDS}):`,
        `  host copy ${ms(best.copy)}, read and write through the page ${ms(best.throughPage)}, cp ${ms(best.cp)}`,
        `  through the page / host copy: ${(best.throughPage / best.copy).toFixed(1)}×`,
        `  host copy / cp: ${(best.copy / best.cp).toFixed(1)}×`,
      ].join('\n'),
    );
  } finally {
    await app.close();
  }
});
