import { describe, expect, it } from 'vitest';
import type { CanvasEdge, CanvasNode, PromptSegment } from '../canvas/model';
import {
  LEGACY_REFERENCE_JOINER,
  PROMPT_CARET_ANCHOR,
  connectedSourceIds,
  effectivePromptSegments,
  normalizePromptSegments,
  promptFieldsPatch,
  pruneLostReferences,
  stripReferenceLabel,
  upstreamReferences,
} from './promptSegments';

const labels = { text: '文本', image: '图片', video: '视频', audio: '音频' } as const;
const labelText = (key: keyof typeof labels) => labels[key];

const node = (id: string, type: CanvasNode['type'], content = '', extra: Partial<CanvasNode> = {}): CanvasNode => ({
  id,
  type,
  x: 0,
  y: 0,
  content,
  ...extra,
});
const edge = (source: string, target: string): CanvasEdge => ({
  id: `e-${source}-${target}`,
  source,
  target,
  sourceHandle: 'right',
  targetHandle: 'left',
});

// img1, doodle, vid and txt feed "me"; "blank" is connected but empty; "far" is not connected.
const nodes = [
  node('me', 'image'),
  node('img1', 'image', 'assets/images/a.png'),
  node('doodle', 'doodle', 'data:image/png;base64,AA'),
  node('vid', 'video', 'https://x/v.mp4'),
  node('txt', 'text', '', { promptText: 'a poem' }),
  node('blank', 'text', '  '),
  node('far', 'image', 'assets/images/far.png'),
];
const edges = ['img1', 'doodle', 'vid', 'txt', 'blank'].map((id) => edge(id, 'me'));
const references = upstreamReferences('me', nodes, edges, labelText);

describe('normalizePromptSegments', () => {
  it.each<[string, unknown, PromptSegment[]]>([
    ['not a list', 'x', []],
    [
      'anchors removed, empty texts dropped, neighbours merged',
      [
        { type: 'text', text: 'a' },
        { type: 'text', text: PROMPT_CARET_ANCHOR },
        { type: 'text', text: `b${PROMPT_CARET_ANCHOR}` },
        { type: 'reference', nodeId: 'n' },
        { type: 'text', text: '' },
      ],
      [
        { type: 'text', text: 'ab' },
        { type: 'reference', nodeId: 'n' },
      ],
    ],
    [
      'bad entries dropped, texts around them merged',
      [
        { type: 'text', text: 'a' },
        null,
        { type: 'image', text: 'x' },
        { type: 'text', text: 5 },
        { type: 'reference' },
        { type: 'reference', nodeId: '' },
        { type: 'text', text: 'b' },
      ],
      [{ type: 'text', text: 'ab' }],
    ],
    [
      'duplicate references kept',
      [
        { type: 'reference', nodeId: 'n' },
        { type: 'reference', nodeId: 'n' },
      ],
      [
        { type: 'reference', nodeId: 'n' },
        { type: 'reference', nodeId: 'n' },
      ],
    ],
  ])('%s', (_name, input, expected) => {
    expect(normalizePromptSegments(input)).toEqual(expected);
  });

  it('writes duplicates once into the ids and leaves references out of the text', () => {
    expect(
      promptFieldsPatch([
        { type: 'reference', nodeId: 'b' },
        { type: 'text', text: `x${PROMPT_CARET_ANCHOR}` },
        { type: 'reference', nodeId: 'a' },
        { type: 'reference', nodeId: 'b' },
        { type: 'text', text: 'y' },
      ]),
    ).toEqual({
      promptSegments: [
        { type: 'reference', nodeId: 'b' },
        { type: 'text', text: 'x' },
        { type: 'reference', nodeId: 'a' },
        { type: 'reference', nodeId: 'b' },
        { type: 'text', text: 'y' },
      ],
      promptText: 'xy',
      promptReferenceNodeIds: ['b', 'a'],
    });
  });
});

describe('upstreamReferences', () => {
  it('numbers per kind in edge order, doodles as images, and skips blank sources', () => {
    expect(references.map((r) => [r.id, r.label, r.color, r.index, r.content])).toEqual([
      ['img1', '图片1', '#3b82f6', 1, 'assets/images/a.png'],
      ['doodle', '图片2', '#a855f7', 2, 'data:image/png;base64,AA'],
      ['vid', '视频1', '#ef4444', 1, 'https://x/v.mp4'],
      ['txt', '文本1', '#f59e0b', 1, 'a poem'],
    ]);
  });

  it('keeps connected sources for pruning, blank ones included, missing ones not', () => {
    expect(connectedSourceIds('me', nodes, [...edges, edge('gone', 'me'), edge('far', 'other')])).toEqual([
      'img1',
      'doodle',
      'vid',
      'txt',
      'blank',
    ]);
  });
});

describe('legacy reading', () => {
  const legacy = (promptText: string, promptReferenceNodeIds?: string[]) =>
    effectivePromptSegments({ promptText, promptReferenceNodeIds }, references);

  it.each<[string, string, string[] | undefined, PromptSegment[]]>([
    [
      'first image label, then the words',
      '@图片1 a red fox',
      undefined,
      [
        { type: 'reference', nodeId: 'img1' },
        { type: 'text', text: 'a red fox' },
      ],
    ],
    [
      'label with the word joiner',
      `@图片1${LEGACY_REFERENCE_JOINER}  a  fox`,
      undefined,
      [
        { type: 'reference', nodeId: 'img1' },
        { type: 'text', text: 'a fox' },
      ],
    ],
    [
      'references first, in order of their first match',
      'fox beside @视频1 and @图片2 near @视频1',
      undefined,
      [
        { type: 'reference', nodeId: 'vid' },
        { type: 'reference', nodeId: 'doodle' },
        { type: 'text', text: 'fox beside and near ' },
      ],
    ],
    [
      'no label found: stored ids that are still upstream',
      'a fox',
      ['far', 'vid', 'img1'],
      [
        { type: 'reference', nodeId: 'vid' },
        { type: 'reference', nodeId: 'img1' },
        { type: 'text', text: 'a fox' },
      ],
    ],
    ['nothing at all', '', undefined, []],
  ])('%s', (_name, text, ids, expected) => {
    expect(legacy(text, ids)).toEqual(expected);
  });

  it('prefers stored segments over the text', () => {
    const stored: PromptSegment[] = [{ type: 'text', text: 'kept' }];
    expect(effectivePromptSegments({ promptSegments: stored, promptText: '@图片1 x' }, references)).toEqual(stored);
  });

  it.each([
    ['RegExp characters in the label are literal', 'a @x.*(1) b @xx1 c', 'x.*(1)', 'a b @xx1 c'],
    ['leading white space goes, runs of spaces and tabs collapse', ' \t@L\t\tword  two', 'L', 'word two'],
    ['a label that does not occur', 'plain', 'L', 'plain'],
  ])('stripReferenceLabel: %s', (_name, text, label, expected) => {
    expect(stripReferenceLabel(text, label)).toBe(expected);
  });
});

describe('pruneLostReferences', () => {
  const segments: PromptSegment[] = [
    { type: 'text', text: 'a ' },
    { type: 'reference', nodeId: 'vid' },
    { type: 'text', text: 'b' },
    { type: 'reference', nodeId: 'blank' },
  ];

  it('writes nothing when every reference is still connected (an emptied text node included)', () => {
    expect(pruneLostReferences(segments, new Set(connectedSourceIds('me', nodes, edges)))).toBeNull();
  });

  it('drops the chip of a disconnected node and keeps the texts', () => {
    const disconnected = edges.filter((e) => e.source !== 'vid');
    const remaining = pruneLostReferences(segments, new Set(connectedSourceIds('me', nodes, disconnected)));
    expect(remaining).toEqual([
      { type: 'text', text: 'a b' },
      { type: 'reference', nodeId: 'blank' },
    ]);
    expect(promptFieldsPatch(remaining!).promptText).toBe('a b');
  });
});
