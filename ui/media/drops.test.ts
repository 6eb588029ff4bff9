import { describe, expect, it } from 'vitest';
import {
  DRAG_PAYLOAD_TYPE,
  filterImportableFiles,
  isImportableFilePath,
  parseDragPayload,
  readDomDropContent,
  readDragPayloadText,
  resolveDropClientPoint,
  resolveDropPoint,
  spreadDropPosition,
} from './drops';

describe('spreadDropPosition', () => {
  it.each([
    [
      3,
      [
        [-339, 0],
        [0, 0],
        [339, 0],
      ],
    ],
    [
      4,
      [
        [-508.5, 0],
        [-169.5, 0],
        [169.5, 0],
        [508.5, 0],
      ],
    ],
    [
      5,
      [
        [-508.5, -135.6],
        [-169.5, -135.6],
        [169.5, -135.6],
        [508.5, -135.6],
        [-508.5, 135.6],
      ],
    ],
  ])('%i files around (1000, 500)', (count, offsets) => {
    const positions = offsets.map((_, index) => spreadDropPosition(index, count, 1000, 500));
    positions.forEach((position, index) => {
      expect(position.x).toBeCloseTo(1000 + offsets[index][0]);
      expect(position.y).toBeCloseTo(500 + offsets[index][1]);
    });
  });
});

const transfer = (data: Record<string, string>) => ({ getData: (type: string) => data[type] ?? '' });

describe('readDragPayloadText', () => {
  it.each([
    [
      'our type first',
      { [DRAG_PAYLOAD_TYPE]: 'own', 'application/json': 'json', 'text/plain': 'zelk-ai-studio-item:t' },
      'own',
    ],
    ['then JSON', { 'application/json': 'json', 'text/plain': 'zelk-ai-studio-item:t' }, 'json'],
    ['then prefixed text, without the prefix', { 'text/plain': 'zelk-ai-studio-item:{"a":1}' }, '{"a":1}'],
    ['plain text without the prefix is none', { 'text/plain': '{"type":"text"}' }, null],
  ])('%s', (_name, data, expected) => {
    expect(readDragPayloadText(transfer(data))).toBe(expected);
  });

  it('reads nothing from no transfer or one that throws', () => {
    expect(readDragPayloadText(null)).toBeNull();
    expect(
      readDragPayloadText({
        getData: () => {
          throw new Error('protected');
        },
      }),
    ).toBeNull();
  });
});

describe('parseDragPayload', () => {
  it.each([
    ['null', 'Invalid imported content payload'],
    ['"text"', 'Invalid imported content payload'],
    ['[]', 'Invalid imported content payload'],
    ['{"type":"3d","content":"x"}', 'Unsupported imported content payload type'],
    ['{"content":"x"}', 'Unsupported imported content payload type'],
    ['{"type":"image"}', 'Imported content payload is missing content'],
    ['{"type":"image","content":5}', 'Imported content payload is missing content'],
  ])('%s fails with "%s"', (text, message) => {
    expect(() => parseDragPayload(text)).toThrow(message);
  });

  it('keeps the known fields of the right kind only', () => {
    expect(
      parseDragPayload(
        JSON.stringify({ type: 'video', content: 'c', nodeName: 'n', modelId: 7, historyModelUnavailable: true, x: 1 }),
      ),
    ).toEqual({ type: 'video', content: 'c', nodeName: 'n', historyModelUnavailable: true });
  });
});

describe('resolveDropPoint', () => {
  const inside = { isInsideCanvas: true };
  const outside = { isInsideCanvas: false };
  const fallbackCenter = { x: 500, y: 400 };
  it.each([
    ['the pointer inside the canvas', inside, inside, { x: 1, y: 2 }, { x: 10, y: 20, isInsideCanvas: true }],
    [
      'the remembered point when the pointer is outside',
      outside,
      inside,
      { x: 1, y: 2 },
      { x: 1, y: 2, isInsideCanvas: true },
    ],
    [
      'the centre when the remembered point is outside too',
      outside,
      outside,
      { x: 1, y: 2 },
      { x: 500, y: 400, isInsideCanvas: false },
    ],
    ['the centre without readings', null, null, null, { x: 500, y: 400, isInsideCanvas: false }],
  ])('%s', (_name, preferredDropPoint, rememberedDropPoint, rememberedClientPoint, expected) => {
    const input = { clientX: 10, clientY: 20, preferredDropPoint, rememberedDropPoint, rememberedClientPoint };
    expect(resolveDropPoint({ ...input, fallbackCenter })).toEqual(expected);
    expect(resolveDropClientPoint(input)).toEqual(expected.isInsideCanvas ? expected : null);
  });
});

describe('importable files and paths', () => {
  it.each([
    ['/home/u/a.png', true],
    ['C:\\Users\\u\\Clip.MP4', true],
    ['folder\\notes.DOCX', true],
    ['/tmp/song.flac', true],
    ['/tmp/readme.md', true],
    ['/tmp/manual.pdf', false],
    ['/tmp/png', false],
    ['/tmp/a.png/', false],
    ['', false],
  ])('%s → %s', (path, expected) => {
    expect(isImportableFilePath(path)).toBe(expected);
  });

  it('keeps text documents and media by name or type', () => {
    const files = [
      new File(['x'], 'a.pdf'),
      new File(['x'], 'b.txt'),
      new File(['x'], 'no-extension', { type: 'image/png' }),
      new File(['x'], 'c.zip'),
    ];
    expect(filterImportableFiles(files).map((file) => file.name)).toEqual(['b.txt', 'no-extension']);
  });
});

describe('readDomDropContent', () => {
  it('takes the items of kind "file" when the file list is empty, and names the payload source', () => {
    const dropped = new File(['x'], 'a.png');
    const items = [
      { kind: 'string', getAsFile: () => null },
      { kind: 'file', getAsFile: () => dropped },
    ];
    const event = { dataTransfer: { files: [], items, getData: () => '' } } as unknown as DragEvent;
    expect(readDomDropContent(event)).toEqual({ files: [dropped], payload: null, payloadSource: 'files' });
    const withPayload = {
      dataTransfer: { files: [], items: [], getData: (type: string) => (type === DRAG_PAYLOAD_TYPE ? '{}' : '') },
    } as unknown as DragEvent;
    expect(readDomDropContent(withPayload)).toEqual({ files: [], payload: '{}', payloadSource: 'dataTransfer' });
  });
});
