import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { audioModelProfiles } from '../../ai/capabilities/audio';
import { createManualClock, DELAYS, setClock } from '../../foundation/clock';
import { areShortcutsBlocked } from '../../workspace/shortcuts/shortcutGate';
import type { CanvasNode } from '../../canvas/model';
import type { AudioWorkbenchProps } from '../../node-card/audio/useAudioCard';
import { AudioNodeWorkbench } from './AudioNodeWorkbench';
import { LazyAudioNodeWorkbench } from './LazyAudioNodeWorkbench';

afterEach(() => {
  cleanup();
  setClock(null);
  vi.restoreAllMocks();
});

const speechNode: Partial<CanvasNode> = { audioWorkbenchSection: 'voice' };
const speechProps = { capabilities: audioModelProfiles.minimaxSpeech, modelId: 'speech-2.6-hd' };

/** Every audio element the page makes reports `seconds` as its length once it loads. */
function samplesLast(seconds: number) {
  vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:sample');
  vi.spyOn(URL, 'revokeObjectURL').mockReturnValue(undefined);
  vi.spyOn(HTMLMediaElement.prototype, 'load').mockImplementation(function (this: HTMLMediaElement) {
    Object.defineProperty(this, 'duration', { value: seconds, configurable: true });
    queueMicrotask(() => this.onloadedmetadata?.(new Event('loadedmetadata')));
  });
}

function pickSample(name: string) {
  const input = document.querySelector<HTMLInputElement>('input[type="file"]')!;
  fireEvent.change(input, { target: { files: [new File([new Uint8Array(8)], name, { type: 'audio/wav' })] } });
}

function props(node: Partial<CanvasNode>, extra: Partial<AudioWorkbenchProps> = {}): AudioWorkbenchProps {
  return {
    open: true,
    onClose: vi.fn(),
    isLight: false,
    modelName: 'Suno 5.5',
    modelId: 'suno_music',
    textAssistantModelName: 'Kimi · kimi-k3',
    textAssistantModels: [{ id: 'kimi-k3', name: 'Kimi' }],
    selectedTextAssistantModelId: 'kimi-k3',
    onSelectTextAssistantModel: vi.fn(),
    capabilities: audioModelProfiles.music,
    sunoAdvancedActions: ['extend', 'stems'],
    node: { id: 'a', type: 'audio', x: 0, y: 0, ...node },
    promptText: '',
    requestPreview: '{"model":"suno_music"}',
    onUpdateNode: vi.fn(),
    onApplyPrompt: vi.fn(),
    onRunTextAssistant: vi.fn(async () => '[Verse]\n雨'),
    onRunSunoAdvancedAction: vi.fn(async () => undefined),
    onCloneVoice: vi.fn(async () => ({ voiceId: 'v' })),
    voiceCloneBillingLabel: '官方线路预计 150 星辰点，以服务端结算为准',
    ...extra,
  };
}

describe('the audio workbench', () => {
  it('draws on the page body, outside the transformed card, and keeps its presses from the card', async () => {
    const onCardPress = vi.fn();
    const { container } = render(
      <div
        style={{ transform: 'scale(0.5)' }}
        onPointerDown={onCardPress}
        onMouseDown={onCardPress}
        onClick={onCardPress}
      >
        <LazyAudioNodeWorkbench {...props({})} />
      </div>,
    );
    // The module loads on first use, which takes a while on a busy machine.
    const button = await screen.findByText('快剪卡点', undefined, { timeout: 10_000 });
    expect(container.contains(button)).toBe(false);
    expect(document.body.contains(button)).toBe(true);
    fireEvent.pointerDown(button);
    fireEvent.mouseDown(button);
    fireEvent.click(button);
    expect(onCardPress).not.toHaveBeenCalled();
  });

  it('applies a template: its prompt, its styles and inspiration mode', () => {
    const given = props({ audioCustomMode: true });
    render(<AudioNodeWorkbench {...given} />);
    fireEvent.click(screen.getByText('快剪卡点'));
    expect(given.onApplyPrompt).toHaveBeenCalledWith(expect.stringContaining('卡点音乐'));
    expect(given.onUpdateNode).toHaveBeenCalledWith({ audioStyle: '电子, Hip-Hop', audioCustomMode: false });
  });

  it('writes lyrics from the assistant and switches to lyrics with vocals; a blank idea asks first', async () => {
    const given = props({});
    render(<AudioNodeWorkbench {...given} />);
    fireEvent.click(screen.getByText('生成并写入编辑栏'));
    expect(screen.getByText('先写一句主题、情绪或使用场景，助手才能继续。')).toBeTruthy();
    expect(given.onRunTextAssistant).not.toHaveBeenCalled();
    fireEvent.click(screen.getByText('写歌词'));
    fireEvent.change(screen.getByPlaceholderText(/雨夜重逢/), { target: { value: ' 雨夜 ' } });
    fireEvent.click(screen.getByText('生成并写入编辑栏'));
    await waitFor(() => expect(given.onApplyPrompt).toHaveBeenCalledWith('[Verse]\n雨'));
    expect(given.onRunTextAssistant).toHaveBeenCalledWith('雨夜', 'lyrics');
    expect(given.onUpdateNode).toHaveBeenCalledWith({ audioCustomMode: true, audioInstrumental: false });
  });

  it('dims every follow-up and refuses to run when the route offers none', () => {
    render(<AudioNodeWorkbench {...props({ audioSourceTaskId: 'src-task-0001' }, { sunoAdvancedActions: [] })} />);
    expect(screen.getAllByText(/当前线路维护中/)).toHaveLength(3);
    expect((screen.getByText('执行续写').closest('button') as HTMLButtonElement).disabled).toBe(true);
  });

  it('retries a clone with the stored file id and no file', async () => {
    const given = props(
      { audioCloneFileId: 'file-1', audioCustomVoiceId: 'zelk_voice_1', audioWorkbenchSection: 'voice' },
      { capabilities: audioModelProfiles.minimaxSpeech, modelId: 'speech-2.6-hd' },
    );
    render(<AudioNodeWorkbench {...given} />);
    expect(screen.getByText('样本已上传，可直接重试克隆')).toBeTruthy();
    fireEvent.click(screen.getByText('重试创建音色'));
    await waitFor(() => expect(given.onCloneVoice).toHaveBeenCalled());
    expect(given.onCloneVoice).toHaveBeenCalledWith({
      voiceId: 'zelk_voice_1',
      previewText: '这是我在 ZelkAI Studio 中创建的专属音色。',
      noiseReduction: true,
      volumeNormalization: true,
    });
  });

  it('closes on Escape and on the backdrop, and keeps the canvas keys off while open', () => {
    const given = props({});
    render(<AudioNodeWorkbench {...given} />);
    const button = screen.getByLabelText('关闭音频工作台');
    expect(areShortcutsBlocked(document, button, false)).toBe(true);
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.mouseDown(screen.getByTestId('audio-node-workbench'));
    expect(given.onClose).toHaveBeenCalledTimes(2);
    cleanup();
    expect(areShortcutsBlocked(document, document.body, false)).toBe(false);
  });

  it('shows "已复制" after a copy and the button text again later; a refused copy shows nothing', async () => {
    const manual = createManualClock();
    setClock(manual);
    const writeText = vi.fn(async () => undefined);
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    render(<AudioNodeWorkbench {...props({})} />);
    fireEvent.click(screen.getByText('复制'));
    await screen.findByText('已复制');
    expect(writeText).toHaveBeenCalledWith('{"model":"suno_music"}');
    act(() => manual.advance(DELAYS.audioWorkbenchCopied));
    expect(screen.getByText('复制')).toBeTruthy();

    writeText.mockRejectedValueOnce(new Error('denied'));
    fireEvent.click(screen.getByText('复制'));
    await waitFor(() => expect(writeText).toHaveBeenCalledTimes(2));
    expect(screen.queryByText('已复制')).toBeNull();
  });

  it.each([
    [12, '样本时长 12 秒', 'idle'],
    [9, '克隆样本需要 10 秒–5 分钟。', 'failed'],
    [300.1, '克隆样本需要 10 秒–5 分钟。', 'failed'],
  ])('reads a sample of %s s: "%s"', async (seconds, text, status) => {
    samplesLast(seconds);
    const given = props(speechNode, speechProps);
    const { rerender } = render(<AudioNodeWorkbench {...given} />);
    pickSample('voice.wav');
    await waitFor(() =>
      expect(given.onUpdateNode).toHaveBeenCalledWith(expect.objectContaining({ audioCloneStatus: status })),
    );
    // The card writes the patch back; the refusal is shown from the node.
    const patch = vi.mocked(given.onUpdateNode).mock.calls.at(-1)![0];
    rerender(<AudioNodeWorkbench {...given} node={{ ...given.node, ...patch }} />);
    expect(screen.getByText(text)).toBeTruthy();
    const clone = screen.getByText('上传并创建音色').closest('button')!;
    expect(clone.disabled).toBe(status === 'failed');
  });
});
