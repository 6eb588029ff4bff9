// A story picked from a file: Word documents through the media import's Word reader, text files as
// they are. Files over the text-document limit are refused rather than read into the text box.
import { TEXT_DOCUMENT_MAX_BYTES } from '../media/mediaKinds';
import { extractTextDocument } from '../media/textDocuments';

export const STORY_FILE_ACCEPT = '.txt,.doc,.docx';
export const STORY_FILE_TOO_LARGE = '剧情文件过大，最大 5 MB';

/** The story text of the file; null for a file of another kind. Throws when it cannot be read. */
export async function readStoryFile(file: File): Promise<string | null> {
  const name = file.name.toLowerCase();
  const isWord = name.endsWith('.docx') || name.endsWith('.doc');
  if (!isWord && !name.endsWith('.txt')) return null;
  if (file.size > TEXT_DOCUMENT_MAX_BYTES) throw new Error(STORY_FILE_TOO_LARGE);
  const bytes = new Uint8Array(await file.arrayBuffer());
  const text = await extractTextDocument(file.name, bytes);
  return isWord ? text.trim() : text;
}
