// The text of a document picked for a text node: Word files through the Word reader (loaded on
// first use, it is large), anything else as UTF-8.
import { MEDIA_IMPORT_MESSAGES, MediaImportError } from './mediaImportErrors';

const isWordDocumentName = (name: string) => /\.docx?$/i.test(name);

export async function extractTextDocument(name: string, bytes: Uint8Array): Promise<string> {
  if (!isWordDocumentName(name)) return new TextDecoder().decode(bytes);
  try {
    const { default: mammoth } = await import('mammoth');
    // the reader wants a buffer of exactly these bytes, not a view's whole backing store
    const arrayBuffer = bytes.slice().buffer;
    // the page's build reads `arrayBuffer`, the Node build (unit tests) `buffer`; both take these bytes
    const input = { arrayBuffer, buffer: arrayBuffer } as unknown as Parameters<typeof mammoth.extractRawText>[0];
    const { value } = await mammoth.extractRawText(input);
    return value;
  } catch (error) {
    // a legacy binary ".doc" lands here: the reader opens only the zipped format
    throw new MediaImportError('source-read-failed', `${MEDIA_IMPORT_MESSAGES.readFailed} ${name}`, { cause: error });
  }
}
