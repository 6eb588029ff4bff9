import { execFile } from 'node:child_process';
import { stat } from 'node:fs/promises';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchDesktopApp, type DesktopApp } from '../harness/desktop';

const run = promisify(execFile);
const FPS = 25;
const SECONDS = 12;
const BLOCK = 16; // width of one bit of the frame number in the top strip
const STRIP = 16; // height of the strip

// Every frame carries its number as white (1) and black (0) blocks across the top; the rest is
// noise, so a few seconds weigh several MiB (tens of MiB at a high bit rate).
const frameFilter = `geq=lum='if(lt(Y,${STRIP}),255*mod(floor(N/pow(2,floor(X/${BLOCK}))),2),255*random(1))':cb=128:cr=128`;

async function makeVideo(path: string, bitRate: string, extra: string[]): Promise<void> {
  await run('ffmpeg', [
    '-loglevel',
    'error',
    '-y',
    '-f',
    'lavfi',
    '-i',
    `color=gray:size=320x240:rate=${FPS}:duration=${SECONDS}`,
    '-vf',
    frameFilter,
    '-c:v',
    'libx264',
    '-preset',
    'ultrafast',
    '-pix_fmt',
    'yuv420p',
    '-b:v',
    bitRate,
    ...extra,
    path,
  ]);
}

// A stereo tone of `seconds`, encoded as `codec` asks.
async function makeTone(path: string, seconds: number, codec: string[]): Promise<void> {
  await run('ffmpeg', [
    '-loglevel',
    'error',
    '-y',
    '-f',
    'lavfi',
    '-i',
    `sine=frequency=330:duration=${seconds}`,
    '-ac',
    '2',
    ...codec,
    path,
  ]);
}

interface Played {
  duration: number;
  endedAt: number;
  largestJump: number;
  error?: string;
}

// Plays the file at `rate` to `ended`, noting the largest step of media time beyond what the
// wall clock allows between two time updates.
function playToEnd(app: DesktopApp, tag: 'video' | 'audio', path: string, rate: number): Promise<Played> {
  return app.driver.executeAsync<Played>(
    `
    const [tag, path, rate, done] = arguments;
    const media = document.createElement(tag);
    media.muted = true;
    media.preload = 'auto';
    let last = null;
    let largestJump = 0;
    media.ontimeupdate = () => {
      const now = performance.now();
      if (last) {
        const allowed = ((now - last.wall) / 1000) * rate + 2;
        largestJump = Math.max(largestJump, media.currentTime - last.media - allowed);
      }
      last = { wall: now, media: media.currentTime };
    };
    media.onerror = () => done({ duration: 0, endedAt: 0, largestJump: 0, error: 'error ' + (media.error && media.error.code) });
    media.onended = () => { done({ duration: media.duration, endedAt: media.currentTime, largestJump }); media.remove(); };
    media.onloadedmetadata = () => { media.playbackRate = rate; media.play().catch((e) => done({ duration: 0, endedAt: 0, largestJump: 0, error: String(e) })); };
    media.src = window.__ZELK_SHELL__.convertFileSrc(path);
    document.body.appendChild(media);`,
    [tag, path, rate],
  );
}

// Seeks to each time in turn; for video also reads the frame number back from the strip.
function seekTo(app: DesktopApp, tag: 'video' | 'audio', path: string, fractions: number[]) {
  return app.driver.executeAsync<{ asked: number; landed: number; frame: number }[] | string>(
    `
    const [tag, path, fractions, block, strip, done] = arguments;
    const media = document.createElement(tag);
    media.muted = true;
    media.preload = 'auto';
    media.crossOrigin = 'anonymous';
    const results = [];
    const frameShown = () => {
      if (tag !== 'video') return -1;
      const canvas = document.createElement('canvas');
      canvas.width = media.videoWidth;
      canvas.height = media.videoHeight;
      const context = canvas.getContext('2d');
      context.drawImage(media, 0, 0);
      let frame = 0;
      for (let bit = 0; bit * block < canvas.width; bit += 1) {
        const [luma] = context.getImageData(bit * block + block / 2, strip / 2, 1, 1).data;
        if (luma > 128) frame += 2 ** bit;
      }
      return frame;
    };
    let index = 0;
    const next = () => {
      if (index === fractions.length) { media.remove(); return done(results); }
      media.currentTime = Math.min(fractions[index] * media.duration, media.duration - 0.001);
    };
    media.onseeked = () => {
      results.push({ asked: fractions[index] * media.duration, landed: media.currentTime, frame: frameShown() });
      index += 1;
      next();
    };
    media.onerror = () => done('error ' + (media.error && media.error.code));
    media.onloadeddata = () => next();
    media.src = window.__ZELK_SHELL__.convertFileSrc(path);
    document.body.appendChild(media);`,
    [tag, path, fractions, BLOCK, STRIP],
  );
}

describe('long media in the desktop window', () => {
  let app: DesktopApp;
  const files: Record<string, string> = {};
  beforeAll(async () => {
    app = await launchDesktopApp();
    files.indexAtEnd = join(app.home, 'index-at-end.mp4');
    files.oneKeyFrame = join(app.home, 'one-key-frame.mp4');
    files.song = join(app.home, 'song.mp3');
    files.wav = join(app.home, 'take.wav');
    await Promise.all([
      makeVideo(files.indexAtEnd, '40M', []),
      makeVideo(files.oneKeyFrame, '6M', ['-x264-params', 'keyint=100000:scenecut=0', '-movflags', '+faststart']),
      makeTone(files.song, 240, ['-c:a', 'libmp3lame', '-b:a', '192k']),
      makeTone(files.wav, 30, ['-ar', '44100', '-c:a', 'pcm_s16le']),
    ]);
    for (const path of Object.values(files)) expect((await stat(path)).size).toBeGreaterThan(4 * 1024 * 1024);
  }, 240_000);
  afterAll(async () => {
    await app?.close();
  });

  it.each([
    ['video', 'indexAtEnd', SECONDS, 4],
    ['video', 'oneKeyFrame', SECONDS, 4],
    ['audio', 'song', 240, 16],
    ['audio', 'wav', 30, 8],
  ] as const)('plays the %s %s to its end without a jump', async (tag, name, seconds, rate) => {
    const played = await playToEnd(app, tag, files[name], rate);
    expect(played.error).toBeUndefined();
    expect(played.duration).toBeCloseTo(seconds, 0);
    expect(played.endedAt).toBeGreaterThan(seconds - 0.5);
    expect(played.largestJump).toBeLessThan(1);
  });

  it.each(['indexAtEnd', 'oneKeyFrame'] as const)('seeks the video %s to the frame asked for', async (name) => {
    const seeks = await seekTo(app, 'video', files[name], [0.1, 0.5, 0.9, 1]);
    expect(typeof seeks, String(seeks)).toBe('object');
    for (const { asked, landed, frame } of seeks as { asked: number; landed: number; frame: number }[]) {
      expect(Math.abs(landed - Math.min(asked, SECONDS - 0.001))).toBeLessThan(0.1);
      expect(Math.abs(frame - Math.min(Math.floor(landed * FPS), SECONDS * FPS - 1))).toBeLessThanOrEqual(1);
    }
  });

  it.each(['song', 'wav'] as const)('seeks the audio %s where asked', async (name) => {
    const seeks = await seekTo(app, 'audio', files[name], [0.1, 0.5, 0.9]);
    expect(typeof seeks, String(seeks)).toBe('object');
    for (const { asked, landed } of seeks as { asked: number; landed: number }[])
      expect(Math.abs(landed - asked)).toBeLessThan(0.5);
  });
});
