import { describe, expect, it } from 'vitest';
import {
  chunkStory,
  estimateSegmentDuration,
  extractStoryAssets,
  generateShotList,
  shotListPrompt,
  shotPrompt,
  splitStorySegments,
} from './storyAnalysis';

const chars = (count: number, char = '字') => char.repeat(count);

describe('segment durations', () => {
  it.each([
    { text: chars(50), seconds: 30 },
    { text: chars(3000), seconds: 180 },
    { text: '', seconds: 15 },
    { text: `  ${chars(28)}  `, seconds: 15 },
    { text: chars(29), seconds: 30 },
  ])('$seconds s for $text.length characters', ({ text, seconds }) => {
    expect(estimateSegmentDuration(text)).toBe(seconds);
  });
});

describe('splitting a story into segments', () => {
  const titles = (text: string, mode: 'novel' | 'script' | 'copy') =>
    splitStorySegments(text, mode)?.map((segment) => segment.title);

  it('cuts a script at its scene markers and keeps the marker in the content', () => {
    const segments = splitStorySegments('场景1：雨夜街道，男人奔跑。场景2：房间里，电话响起。', 'script')!;
    expect(segments.map((segment) => segment.content)).toEqual([
      '场景1：雨夜街道，男人奔跑。',
      '场景2：房间里，电话响起。',
    ]);
    expect(segments.map((segment) => segment.title)).toEqual([
      '场景1：雨夜街道，男人奔跑。',
      '场景2：房间里，电话响起。',
    ]);
    expect(segments[0].durationSec).toBe(15);
    expect(segments[0].id.startsWith('seg_')).toBe(true);
  });

  it.each([
    { mode: 'novel' as const, text: '第一章 风起\n她推开门。\n第二章 雨落\n他没有回头。', expected: ['风起', '雨落'] },
    {
      mode: 'novel' as const,
      text: 'Chapter 1 Rain\nshe runs\nchapter 2 Keys\nhe waits',
      expected: ['Chapter 1 Rain', 'chapter 2 Keys'],
    },
    {
      mode: 'script' as const,
      text: '内景：房间 灯灭了 外景：街道 车驶过',
      expected: ['内景：房间 灯灭了', '外景：街道 车驶过'],
    },
    {
      mode: 'copy' as const,
      text: '一\n二\n三\n四\n五',
      expected: ['文案段落 1', '文案段落 2', '文案段落 3', '文案段落 4', '文案段落 5'],
    },
    { mode: 'script' as const, text: 'a\nb\nc\nd\ne', expected: ['a', 'b', 'c', 'd', 'e'] },
  ])('$mode: $expected', ({ mode, text, expected }) => {
    expect(titles(text, mode)).toEqual(expected);
  });

  it('cuts titles to 18 characters and keeps the first 24 paragraphs', () => {
    const story = Array.from(
      { length: 30 },
      (_, index) => `段落${index + 1}的标题写得很长很长很长很长很长很长。正文。`,
    ).join('\n\n');
    const segments = splitStorySegments(story, 'copy')!;
    expect(segments).toHaveLength(24);
    expect(segments[23].title.startsWith('段落24的标题')).toBe(true);
    expect([...segments[0].title]).toHaveLength(18);
  });

  it('chunks one long line at its sentence ends, at most 421 characters each, dropping nothing', () => {
    const sentence = `${chars(99)}。`;
    const line = sentence.repeat(9);
    const segments = splitStorySegments(line, 'novel')!;
    expect(segments.map((segment) => [...segment.content].length)).toEqual([400, 400, 100]);
    expect(segments.map((segment) => segment.content).join('')).toBe(line);
    // a stretch without any sentence end is cut after 420
    expect(chunkStory(chars(900)).map((chunk) => chunk.length)).toEqual([420, 420, 60]);
    expect(chunkStory(`${chars(420)}。x`).map((chunk) => chunk.length)).toEqual([421, 1]);
  });

  it('gives nothing for a blank story', () => {
    expect(splitStorySegments('  \n ', 'script')).toBeNull();
  });
});

describe('extracting asset drafts', () => {
  it('collects characters, then scenes, then props, each in order of appearance', () => {
    const assets = extractStoryAssets('雨夜。 钥匙。 年轻女孩。')!;
    expect(assets.map((asset) => [asset.name, asset.type, asset.selected])).toEqual([
      ['年轻女孩', 'character', true],
      ['雨夜', 'scene', false],
      ['钥匙', 'prop', false],
    ]);
    expect(assets[0].prompt).toBe(
      '年轻女孩，符合剧情气质的角色设定，影视概念设计，真实材质，清晰轮廓，可作为后续分镜参考资产，cinematic production design, high detail, consistent visual reference',
    );
  });

  it.each([
    {
      text: '今天天气很好。',
      expected: [
        ['主角', 'character'],
        ['核心场景', 'scene'],
        ['关键道具', 'prop'],
      ],
    },
    {
      text: '雨夜男人走过',
      expected: [
        ['雨夜男人', 'scene'],
        ['雨夜', 'scene'],
      ],
    },
  ])('$text', ({ text, expected }) => {
    expect(extractStoryAssets(text)!.map((asset) => [asset.name, asset.type])).toEqual(expected);
  });

  it('keeps ten at most and nothing for a blank source', () => {
    const many = '街道 房间 办公室 学校 医院 车站 城市 森林 荒野 海边 仓库 走廊';
    expect(extractStoryAssets(many)).toHaveLength(10);
    expect(extractStoryAssets(' ')).toBeNull();
  });
});

describe('shot lists', () => {
  const spans = (rows: { time: string }[]) =>
    rows.map((row) => {
      const [start, end] = row.time.replace(/s/g, '').split('-').map(Number);
      return Math.round((end - start) * 1000) / 1000;
    });

  it.each([
    { seconds: 15, count: 8, first: 1.875, last: 1.875 },
    { seconds: 180, count: 10, first: 3.5, last: 148.5 },
    { seconds: 4, count: 8, first: 1.875, last: 1.875 },
  ])('$seconds s gives $count shots', ({ seconds, count, first, last }) => {
    const rows = generateShotList('第一句。第二句！第三句', seconds)!;
    expect(rows).toHaveLength(count);
    // one decimal in the text: the lengths are read back from it
    expect(spans(rows)[0]).toBeCloseTo(first, 0);
    expect(spans(rows).at(-1)).toBeCloseTo(last, 0);
    expect(rows.at(-1)!.time.endsWith(`${Math.max(15, seconds).toFixed(1)}s`)).toBe(true);
  });

  it('writes the rows and the prompts from the sentences', () => {
    const rows = generateShotList('第一句。第二句', 15)!;
    expect(rows[0]).toMatchObject({
      shotNo: 1,
      time: '0.0s-1.9s',
      imageCue: '1号镜头画面示意',
      content: '第一句。动作明确，人物关系和空间方向清楚。',
      cameraMove: '缓慢推进',
      sound: '环境声建立空间，低频氛围进入。',
      transition: '按动作或视线方向切到下一镜。',
    });
    expect(rows[2].content.startsWith('第一句。')).toBe(true);
    expect(rows[7].transition).toBe('留白后结束。');
    expect(rows[6].cameraMove).toBe('缓慢推进');
    expect(rows[5].cameraAndLighting.startsWith('ARRI Alexa 35')).toBe(true);
    expect(shotListPrompt(rows).split('\n')).toHaveLength(8);
    expect(shotListPrompt(rows).split('\n')[0]).toBe(
      `1. 0.0s-1.9s｜${rows[0].content}｜缓慢推进｜${rows[0].cameraAndLighting}`,
    );
    expect(shotPrompt(rows[0]).split('\n')).toEqual([
      '0.0s-1.9s',
      rows[0].content,
      '缓慢推进',
      rows[0].cameraAndLighting,
      rows[0].sound,
      rows[0].transition,
    ]);
    expect(generateShotList('', 15)).toBeNull();
  });
});
