// Small media files made on the spot with Debian's ffmpeg, for the import and probe tests.
import { execFileSync } from 'node:child_process';
import { readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';

export type MediaFixture = {
  path: string;
  name: string;
  mimeType: string;
  kind: 'image' | 'video' | 'audio';
  base64: string;
  size: number;
};

const ffmpeg = (...args: string[]) => execFileSync('ffmpeg', ['-loglevel', 'error', '-y', ...args]);

export async function makeMediaFixtures(dir: string) {
  const wide = join(dir, 'wide.png');
  ffmpeg('-f', 'lavfi', '-i', 'color=c=blue:s=4000x1000', '-frames:v', '1', wide);
  const tone = join(dir, 'tone.wav');
  ffmpeg('-f', 'lavfi', '-i', 'sine=frequency=440:duration=0.5', tone);
  const clip = join(dir, 'clip.mp4');
  ffmpeg(
    '-f',
    'lavfi',
    '-i',
    'testsrc=duration=1:size=320x180:rate=10',
    '-c:v',
    'libx264',
    '-pix_fmt',
    'yuv420p',
    '-movflags',
    '+faststart',
    clip,
  );
  const corrupt = join(dir, 'corrupt.png');
  await writeFile(corrupt, Buffer.from('not a picture at all'));
  const fixture = async (path: string, mimeType: string, kind: MediaFixture['kind']): Promise<MediaFixture> => {
    const bytes = await readFile(path);
    return { path, name: path.split('/').pop()!, mimeType, kind, base64: bytes.toString('base64'), size: bytes.length };
  };
  return {
    wide: await fixture(wide, 'image/png', 'image'),
    tone: await fixture(tone, 'audio/wav', 'audio'),
    clip: await fixture(clip, 'video/mp4', 'video'),
    corrupt: await fixture(corrupt, 'image/png', 'image'),
  };
}

/** What probing and measuring each fixture must give, in either engine. */
export const EXPECTED_MEASUREMENTS = {
  wide: { width: 600, height: 150, aspectRatio: '4:1' },
  tone: { width: 320, height: 144 },
  clip: { width: 320, height: 180, aspectRatio: '16:9' },
} as const;
