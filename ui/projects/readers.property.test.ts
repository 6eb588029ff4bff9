// Readers of outside bytes over arbitrary input: they answer their own error or a value, never
// anything else, and take no time to speak of.
import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { normalizeProjectDataMap, normalizeProjectSnapshot } from './snapshot';
import { projectArchiveHeader, readProjectArchive } from './zelkFile/archive';
import { parseProjectFileDocument, validateProjectFileDocument } from './zelkFile/document';
import { ProjectFileError } from './zelkFile/messages';

const RUNS = 200;
// generous: the suite runs in parallel on loaded machines; a reader that hangs still fails
const TIME_LIMIT_MS = 30_000;
const ownErrorOnly = (run: () => unknown) => {
  try {
    run();
  } catch (error) {
    expect(error).toBeInstanceOf(ProjectFileError);
  }
};

// JSON values that look a little like the real thing, so the readers get past their first test.
const projectish = fc.oneof(
  fc.jsonValue(),
  fc.record(
    {
      kind: fc.oneof(fc.constant('zelk-ai-studio-project'), fc.string()),
      version: fc.oneof(fc.constant(1), fc.jsonValue()),
      project: fc.oneof(
        fc.record({ name: fc.jsonValue(), nodes: fc.jsonValue(), edges: fc.jsonValue() }, { requiredKeys: [] }),
        fc.jsonValue(),
      ),
      nodes: fc.array(fc.dictionary(fc.constantFrom('id', 'type', 'x', 'content', '__proto__'), fc.jsonValue())),
      edges: fc.jsonValue(),
      viewport: fc.jsonValue(),
    },
    { requiredKeys: [] },
  ),
);

describe('readers of outside input', () => {
  it(
    'the .zelk document reader answers a document or its own error',
    () => {
      fc.assert(
        fc.property(
          fc.oneof(
            fc.string(),
            projectish.map((value) => JSON.stringify(value)),
          ),
          (text) => ownErrorOnly(() => parseProjectFileDocument(text)),
        ),
        { numRuns: RUNS },
      );
      fc.assert(
        fc.property(projectish, (value) => ownErrorOnly(() => validateProjectFileDocument(value))),
        { numRuns: RUNS },
      );
    },
    TIME_LIMIT_MS,
  );

  it(
    'the .zelk archive reader answers an archive or its own error',
    async () => {
      const header = (length: number) => new TextEncoder().encode(projectArchiveHeader(length));
      await fc.assert(
        fc.asyncProperty(
          fc.oneof(
            fc.uint8Array({ maxLength: 200 }),
            fc.tuple(fc.nat(400), fc.uint8Array({ maxLength: 300 })).map(([length, rest]) => {
              const head = header(length);
              const bytes = new Uint8Array(head.length + rest.length);
              bytes.set(head);
              bytes.set(rest, head.length);
              return bytes;
            }),
          ),
          async (bytes) => {
            try {
              await readProjectArchive(new Blob([bytes]));
            } catch (error) {
              expect(error).toBeInstanceOf(ProjectFileError);
            }
          },
        ),
        { numRuns: RUNS },
      );
    },
    TIME_LIMIT_MS,
  );

  it(
    'the snapshot normaliser never throws and always answers a snapshot',
    () => {
      fc.assert(
        fc.property(projectish, (value) => {
          const snapshot = normalizeProjectSnapshot(value);
          expect(Array.isArray(snapshot.nodes) && Array.isArray(snapshot.edges)).toBe(true);
          expect(() => JSON.stringify(snapshot)).not.toThrow();
        }),
        { numRuns: RUNS },
      );
      fc.assert(
        fc.property(fc.oneof(fc.jsonValue(), fc.dictionary(fc.string(), projectish)), (value) => {
          expect(typeof normalizeProjectDataMap(value)).toBe('object');
        }),
        { numRuns: RUNS },
      );
    },
    TIME_LIMIT_MS,
  );
});
