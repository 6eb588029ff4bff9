import { describe, expect, it } from 'vitest';
import { createMediaTask, markMediaTaskSubmitted, setMediaTaskProgress } from '../../ai/mediaTask';
import type { CanvasNode } from '../../canvas/model';
import { createTranslator } from '../../foundation/translate';
import { node } from '../testing/planFixtures';
import { describeOverlay, elapsedSecondsOf, type OverlayInput } from './progressOverlay';

const zh = createTranslator('zh');
const en = createTranslator('en');
const running = setMediaTaskProgress(markMediaTaskSubmitted(createMediaTask('video', 'm'), 'task-0001'), 41.6);

const input = (fields: Partial<CanvasNode>, extra: Partial<OverlayInput> = {}): OverlayInput => ({
  node: node('n', 'video', fields),
  type: 'video',
  busy: false,
  committing: false,
  elapsedSeconds: 12,
  lang: 'zh',
  t: zh,
  ...extra,
});

describe('the progress overlay', () => {
  it.each<[string, OverlayInput, object | null]>([
    [
      'a submit without an upstream task',
      input({ generationStatus: 'pending' }, { busy: true, type: 'image' }),
      {
        kind: 'progress',
        title: '图片生成中',
        corner: '12s',
        line: '已等待 12s · 结果返回前进度不会提前完成',
        determinate: false,
        stage: '提交请求',
        transition: 'Pending → Processing',
      },
    ],
    [
      'a video with provider progress',
      input({ generationStatus: 'processing', mediaTask: running }, { busy: true }),
      { kind: 'progress', corner: '42%', percent: 42, determinate: true, stage: '上游生成视频' },
    ],
    [
      'the result being written, in English',
      input({ generationStatus: 'success' }, { committing: true, lang: 'en', t: en }),
      {
        kind: 'progress',
        title: 'Video ready',
        corner: '100%',
        line: 'The result returned and is being written to the canvas.',
        stage: 'Filling node',
        transition: 'Pending → Success',
      },
    ],
    ['a doodle', input({ generationStatus: 'pending' }, { busy: true, type: 'doodle' }), { title: '涂鸦生成中' }],
    [
      'a job waiting for the user',
      input({ generationStatus: 'attention', generationError: '视频任务仍在服务端处理中' }),
      { kind: 'attention', title: '任务等待确认', message: '视频任务仍在服务端处理中', button: '继续查询原任务' },
    ],
    [
      'a failure without a text',
      input({ generationStatus: 'failed' }),
      { kind: 'failed', title: '生成失败', message: '请检查提示词、点数或网络后重试。' },
    ],
    ['an idle node', input({}), null],
    ['a 3D node', input({ generationStatus: 'failed' }, { type: '3d' }), null],
  ])('%s', (_case, overlayInput, expected) => {
    const model = describeOverlay(overlayInput);
    if (expected === null) expect(model).toBeNull();
    else expect(model).toMatchObject(expected);
  });

  // every state in both languages: the words come from the language shown; the Part's transition
  // ("Pending → Processing" / "Pending → Success") is the one text it gives in English alone
  const states: Array<[string, Partial<CanvasNode>, Partial<OverlayInput>]> = [
    ['submitting', { generationStatus: 'pending' }, { busy: true }],
    ['upstream', { generationStatus: 'processing', mediaTask: running }, { busy: true }],
    ['audio upstream', { generationStatus: 'processing' }, { busy: true, type: 'audio' }],
    ['committing', { generationStatus: 'success' }, { committing: true }],
    ['attention', { generationStatus: 'attention' }, {}],
    ['failed', { generationStatus: 'failed' }, {}],
  ];
  const CJK = /[\u3400-\u9fff]/;
  it.each(
    states.flatMap(([name, fields, extra]) => [
      [name, 'zh', fields, extra] as const,
      [name, 'en', fields, extra] as const,
    ]),
  )('%s in %s shows no word of the other language', (_name, lang, fields, extra) => {
    const model = describeOverlay(input(fields, { ...extra, lang, t: lang === 'zh' ? zh : en }))!;
    const { kind: _kind, transition, ...shown } = model as Record<string, unknown>;
    const texts = Object.values(shown).filter((value): value is string => typeof value === 'string');
    for (const text of texts.filter((value) => !/^\d+(%|s)$/.test(value))) {
      expect(CJK.test(text), text).toBe(lang === 'zh');
    }
    if (transition !== undefined) expect(['Pending → Processing', 'Pending → Success']).toContain(transition);
  });

  it('counts whole seconds from the task, else the run, never below 0', () => {
    const task = { ...createMediaTask('image', 'm'), createdAt: 10_000 };
    expect(elapsedSecondsOf(node('n', 'image', { mediaTask: task }), 0, 15_900)).toBe(5);
    expect(elapsedSecondsOf(node('n', 'image'), 14_000, 15_900)).toBe(1);
    expect(elapsedSecondsOf(node('n', 'image', { mediaTask: { ...task, createdAt: 99_000 } }), 0, 15_900)).toBe(0);
  });
});
