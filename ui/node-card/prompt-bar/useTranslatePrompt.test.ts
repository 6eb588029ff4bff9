import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { defaultModelCatalog } from '../../ai/catalog';
import type { CanvasNode, PromptSegment } from '../../canvas/model';
import { TRANSLATION_TEXTS, type ChatCall } from './translatePrompt';
import { useTranslatePrompt, type TranslatePromptOptions } from './useTranslatePrompt';

afterEach(cleanup);

const PROMPT: PromptSegment[] = [
  { type: 'text', text: '一只狐狸' },
  { type: 'reference', nodeId: 'img1' },
  { type: 'text', text: '在雪地里' },
];
const imageNode: CanvasNode = { id: 'n1', type: 'image', x: 0, y: 0 };

function setup(answer: string | (() => Promise<string>), extra: Partial<TranslatePromptOptions> = {}) {
  let current = PROMPT;
  const writeSegments = vi.fn((next: PromptSegment[]) => void (current = next));
  const showToast = vi.fn();
  const chat = vi.fn<ChatCall>(typeof answer === 'string' ? async () => answer : answer);
  const options = {
    node: imageNode,
    chosenModel: undefined,
    models: defaultModelCatalog,
    currentProjectId: 'p1',
    readSegments: () => current,
    writeSegments,
    showToast,
    chat,
    ...extra,
  };
  const hook = renderHook((props: TranslatePromptOptions) => useTranslatePrompt(props), { initialProps: options });
  const edit = (next: PromptSegment[]) => void (current = next);
  return { ...hook, options, writeSegments, showToast, chat, edit, current: () => current };
}

const translate = (result: { current: { translatePrompt: () => Promise<void> } }) =>
  act(() => result.current.translatePrompt());

const ENGLISH = '[{"index":0,"text":"A fox"},{"index":2,"text":" in the snow"}]';

describe('useTranslatePrompt', () => {
  it.each([
    ['a plain list', ENGLISH],
    ['a json code fence', '```json\n' + ENGLISH + '\n```'],
    ['a think block and prose around the list', `<think>hmm [x]</think>Here you go: ${ENGLISH} Done.`],
    ['an extra index naming the chip', ENGLISH.replace(']', ',{"index":1,"text":"CHIP"},{"index":9,"text":"x"}]')],
  ])('translates both texts around the chip from %s, keeping the chip', async (_name, answer) => {
    const { result, writeSegments, showToast, chat } = setup(answer);
    await translate(result);
    expect(writeSegments).toHaveBeenCalledWith([
      { type: 'text', text: 'A fox' },
      { type: 'reference', nodeId: 'img1' },
      { type: 'text', text: ' in the snow' },
    ]);
    expect(showToast).toHaveBeenCalledWith('已翻译为英文，引用素材保持不变');
    const [model, messages] = chat.mock.calls[0];
    expect(model.category).toBe('llm');
    expect(messages[0].content).toContain('翻译为英文。');
    expect(JSON.parse(String(messages[1].content))).toEqual([
      { index: 0, text: '一只狐狸' },
      { index: 2, text: '在雪地里' },
    ]);
    expect(result.current.translating).toBe(false);
  });

  it.each([
    ['a missing index', '[{"index":0,"text":"A fox"}]', TRANSLATION_TEXTS.incomplete],
    [
      'an index given as text',
      '[{"index":"0","text":"A fox"},{"index":2,"text":"snow"}]',
      TRANSLATION_TEXTS.incomplete,
    ],
    ['a non-list', '{"index":0,"text":"A fox"}', TRANSLATION_TEXTS.badFormat],
    ['prose only', 'Sorry, I cannot.', TRANSLATION_TEXTS.badFormat],
  ])('gives the text for %s and changes nothing', async (_name, answer, text) => {
    const { result, writeSegments, showToast } = setup(answer);
    await translate(result);
    expect(writeSegments).not.toHaveBeenCalled();
    expect(showToast).toHaveBeenCalledWith(text);
    expect(result.current.translating).toBe(false);
  });

  it('translates English into Chinese, and reports a failed call with its message', async () => {
    const english = setup('[{"index":0,"text":"狐狸"}]', {
      readSegments: () => [{ type: 'text', text: 'a fox' }],
    });
    await translate(english.result);
    expect(english.showToast).toHaveBeenCalledWith('已翻译为简体中文，引用素材保持不变');

    const failing = setup(() => Promise.reject(new Error('文字生成失败：HTTP 500')));
    await translate(failing.result);
    expect(failing.showToast).toHaveBeenCalledWith('文字生成失败：HTTP 500');
  });

  it('asks for nothing without text to translate', async () => {
    const { result, chat, showToast } = setup(ENGLISH, { readSegments: () => [{ type: 'reference', nodeId: 'a' }] });
    await translate(result);
    expect(chat).not.toHaveBeenCalled();
    expect(showToast).toHaveBeenCalledWith(TRANSLATION_TEXTS.nothingToTranslate);
  });

  it.each([
    ['the prompt was edited while waiting', 'edit'],
    ['the project changed while waiting', 'project'],
  ] as const)('drops the answer when %s', async (_name, change) => {
    let answer!: (text: string) => void;
    const pending = () => new Promise<string>((resolve) => (answer = resolve));
    const view = setup(pending);
    let running!: Promise<void>;
    act(() => void (running = view.result.current.translatePrompt()));
    expect(view.result.current.translating).toBe(true);
    const typed: PromptSegment[] = [...PROMPT, { type: 'text', text: '，还有月亮' }];
    if (change === 'edit') view.edit(typed);
    else view.rerender({ ...view.options, currentProjectId: 'p2' });
    await act(async () => {
      answer(ENGLISH);
      await running;
    });
    expect(view.writeSegments).not.toHaveBeenCalled();
    expect(view.showToast).toHaveBeenCalledWith(TRANSLATION_TEXTS.outdated);
    expect(view.current()).toEqual(change === 'edit' ? typed : PROMPT);
    expect(view.result.current.translating).toBe(false);
  });

  it('uses a text node own text model, else the audio assistant model', async () => {
    const glm = defaultModelCatalog.find((model) => model.id === 'glm-5')!;
    const kimi = defaultModelCatalog.find((model) => model.id === 'kimi-k3')!;
    const text = setup(ENGLISH, { node: { ...imageNode, type: 'text' }, chosenModel: glm });
    expect(text.result.current.translationModel?.id).toBe('glm-5');
    const audio = setup(ENGLISH, { node: { ...imageNode, type: 'audio', audioAssistantModelId: 'kimi-k3' } });
    expect(audio.result.current.translationModel).toBe(kimi);
  });
});
