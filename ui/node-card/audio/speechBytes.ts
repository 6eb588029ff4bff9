// Speech that arrives as bytes (a relay's raw answer, an inline data URL) is kept as project media
// (a project file on the desktop, the browser media store in a page): an object address would not
// outlive the page, and inline Base64 would ride along with every save.
import { dataUrlToBytes } from '../../foundation/dataUrl';
import { timestampId } from '../../foundation/ids';
import { putBrowserMedia } from '../../media/browserMediaStore';
import { storeProjectAsset } from '../../projects/projectFiles';
import { dataUrlMediaType, extensionForMimeType } from '../../projects/storagePaths';
import { isDesktopShell } from '../../shell';

const SPEECH_STEM_PREFIX = 'speech_';
const STEM_SUFFIX_LENGTH = 6;
const INLINE_AUDIO = /^data:audio\//i;

export const isInlineAudio = (url: string): boolean => INLINE_AUDIO.test(url);

export async function storeSpeechBytes(projectId: string, source: Blob | string): Promise<string> {
  const mimeType =
    (typeof source === 'string' ? dataUrlMediaType(source).mime : source.type).split(';')[0].trim().toLowerCase() ||
    'audio/mpeg';
  const bytes = typeof source === 'string' ? dataUrlToBytes(source) : new Uint8Array(await source.arrayBuffer());
  const stem = timestampId(SPEECH_STEM_PREFIX, STEM_SUFFIX_LENGTH);
  if (isDesktopShell()) return String(await storeProjectAsset(projectId, stem, bytes, mimeType));
  const blob = new Blob([bytes as BlobPart], { type: mimeType });
  return putBrowserMedia(blob, `${stem}.${extensionForMimeType(mimeType)}`, mimeType);
}
