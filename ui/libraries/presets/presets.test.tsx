import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { scopedStorageKey } from '../../foundation/storage';
import { SCOPED_KEYS } from '../../foundation/storageKeys';
import { createTranslator } from '../../foundation/translate';
import { PresetManagerModal } from './PresetManagerModal';
import { defaultPromptPresets, parseStoredPromptPresets } from './promptPresets';
import { usePromptPresets } from './usePromptPresets';

const zh = createTranslator('zh');
const en = createTranslator('en');
const stored = () => JSON.parse(localStorage.getItem(scopedStorageKey(SCOPED_KEYS.promptPresets)) ?? 'null');
/** The manager wired to the hook, as the root draws it. */
function Manager({ t = zh, onDraw }: { t?: typeof zh; onDraw?: () => void }) {
  onDraw?.();
  const presets = usePromptPresets(t);
  return <PresetManagerModal isLight width={560} headerFontSize={16} t={t} onClose={() => undefined} {...presets} />;
}

const row = (id: string) => document.querySelector(`[data-preset-id="${id}"]`) as HTMLElement;
const nameField = () => screen.getByLabelText(zh('customPreset')) as HTMLInputElement;
const contentField = () => screen.getByLabelText(zh('presetPlaceholder')) as HTMLTextAreaElement;
const deleteButtonOf = (id: string) => row(id).parentElement!.querySelector('button[title="删除"]') as HTMLElement;

beforeEach(() => localStorage.clear());

describe('stored prompt presets', () => {
  it.each([
    ['nothing stored', null, defaultPromptPresets(zh).map((preset) => preset.id)],
    ['not an array', '{"id":"x"}', defaultPromptPresets(zh).map((preset) => preset.id)],
    ['unreadable', '[{', defaultPromptPresets(zh).map((preset) => preset.id)],
    ['an empty array', '[]', []],
    [
      'entries without text fields and repeated ids',
      JSON.stringify([
        { id: 'a', name: 'A', content: 'x' },
        { id: 'b', name: 'B' },
        { id: 'a', name: 'A again', content: 'y' },
        null,
        { id: 'c', name: 'C', content: '' },
      ]),
      ['a', 'c'],
    ],
  ])('%s', (_name, raw, ids) => {
    expect(parseStoredPromptPresets(raw, zh).map((preset) => preset.id)).toEqual(ids);
  });

  it('stores the defaults in the first language; a later language translates nothing stored', () => {
    const first = render(<Manager t={zh} />);
    expect(stored()[0]).toEqual({ id: 'expand', name: '扩充文案', content: zh('presetExpandContent') });
    first.unmount();
    render(<Manager t={en} />);
    expect(row('expand').textContent).toContain('扩充文案');
    expect(stored()[0].name).toBe('扩充文案');
  });

  it('deleting every preset leaves an empty list after a reload', () => {
    const first = render(<Manager />);
    for (const preset of defaultPromptPresets(zh)) fireEvent.click(deleteButtonOf(preset.id));
    expect(stored()).toEqual([]);
    first.unmount();
    render(<Manager />);
    expect(document.querySelectorAll('[data-preset-id]')).toHaveLength(0);
  });
});

describe('editing presets in the manager', () => {
  it('a new preset has the custom name, is edited at once, and keeps its content exactly as typed', () => {
    render(<Manager />);
    fireEvent.click(screen.getByText(zh('newPreset')));
    expect(nameField().value).toBe('自定义预设');
    const created = stored().at(-1);
    expect(created).toMatchObject({ name: '自定义预设', content: '' });
    expect(created.id).toMatch(/^preset_\d+_[0-9a-z]{4}$/);
    fireEvent.change(nameField(), { target: { value: '   ' } });
    fireEvent.change(contentField(), { target: { value: '  两端的空格 \n' } });
    fireEvent.click(screen.getByText(zh('save')));
    expect(stored().at(-1)).toEqual({ id: created.id, name: '自定义预设', content: '  两端的空格 \n' });
  });

  it('keys redraw the editor alone, never the root that holds the presets, and the save keeps every key', () => {
    let rootDraws = 0;
    render(<Manager onDraw={() => (rootDraws += 1)} />);
    fireEvent.click(row('rewrite'));
    const before = rootDraws;
    for (const typed of ['F', 'Fo', 'Fox']) {
      fireEvent.change(nameField(), { target: { value: typed } });
      fireEvent.change(contentField(), { target: { value: `${typed}!` } });
    }
    expect(rootDraws).toBe(before);
    fireEvent.click(screen.getByText(zh('save')));
    expect(stored().find((preset: { id: string }) => preset.id === 'rewrite')).toMatchObject({
      name: 'Fox',
      content: 'Fox!',
    });
  });

  it('the editor\'s fields carry the placeholders "自定义预设" and "输入预设提示词内容..."', () => {
    render(<Manager />);
    fireEvent.click(screen.getByText(zh('newPreset')));
    expect(screen.getByPlaceholderText('自定义预设')).toBe(nameField());
    expect(screen.getByPlaceholderText('输入预设提示词内容...')).toBe(contentField());
  });

  it('"取消" puts the stored name and content back and keeps editing', () => {
    render(<Manager />);
    fireEvent.click(row('rewrite'));
    fireEvent.change(nameField(), { target: { value: 'changed' } });
    fireEvent.change(contentField(), { target: { value: 'changed too' } });
    fireEvent.click(screen.getByText(zh('cancel')));
    expect([nameField().value, contentField().value]).toEqual(['改写润色', zh('presetRewriteContent')]);
    expect(stored().find((preset: { id: string }) => preset.id === 'rewrite').name).toBe('改写润色');
  });

  it('deleting another preset keeps the editor; deleting the edited one closes it', () => {
    render(<Manager />);
    fireEvent.click(row('extract'));
    fireEvent.change(nameField(), { target: { value: 'draft' } });
    act(() => fireEvent.click(deleteButtonOf('expand')));
    expect(nameField().value).toBe('draft');
    act(() => fireEvent.click(deleteButtonOf('extract')));
    expect(screen.queryByLabelText(zh('customPreset'))).toBeNull();
    expect(stored().map((preset: { id: string }) => preset.id)).toEqual(['storyboard', 'rewrite', 'summarize']);
  });
});
