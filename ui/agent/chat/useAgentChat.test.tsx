import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { chatModelCatalog, type ModelDefinition } from '../../ai/catalog';
import { chatCompletion } from '../../ai/text';
import { createManualClock, setClock } from '../../foundation/clock';
import { createFakeShell, setShellBridge } from '../../shell';
import type { ValidatedAgentCommand } from '../commands';
import type { AgentCommandResult } from '../executor';
import { MASKED_SECRET } from './chatText';
import { CHAT_TEXTS, useAgentChat, type AgentChatInputs } from './useAgentChat';

vi.mock('../../ai/text', () => ({ chatCompletion: vi.fn() }));
const complete = vi.mocked(chatCompletion);

const relayModel: ModelDefinition = {
  ...chatModelCatalog[0],
  customRelayEnabled: true,
  apiEndpoint: 'https://relay.secret-host.example',
  apiKey: 'sk-chat-secret',
};

function setup(extra: Partial<AgentChatInputs> = {}) {
  const execute = vi.fn(async (commands: readonly ValidatedAgentCommand[]): Promise<AgentCommandResult[]> =>
    commands.map((command) => ({
      ok: command.action !== 'node.delete',
      action: command.action,
      message: command.action,
    })),
  );
  const inputs: AgentChatInputs = {
    models: chatModelCatalog,
    t: (key) => (key === 'requestFailed' ? '请求失败' : key),
    getCanvasSummary: () => '{"nodeCount":1,"nodes":[{"name":"故事"}]}',
    executeCanvasCommands: execute,
    getProjectId: () => 'p1',
    ...extra,
  };
  const hook = renderHook(() => useAgentChat(inputs));
  const input = document.createElement('textarea');
  hook.result.current.chatInputRef.current = input;
  const send = async (text: string) => {
    input.value = text;
    await act(() => hook.result.current.handleChatSend());
  };
  return { hook, send, execute, input, chat: () => hook.result.current };
}

const contents = (messages: readonly { content: string }[]) => messages.map((message) => message.content);
let clock: ReturnType<typeof createManualClock>;

beforeEach(() => {
  complete.mockReset();
  complete.mockImplementation(async (_b, _k, _m, messages) => `答：${String(messages.at(-1)?.content)}`);
  clock = createManualClock(1_000);
  setClock(clock);
});
afterEach(() => {
  setClock(null);
  setShellBridge(null);
});

describe('useAgentChat: sending', () => {
  it('runs a typed command array without asking a model', async () => {
    const { send, chat, execute } = setup();
    await send('[{"action":"canvas.inspect"},{"action":"node.delete","node":"x"}]');
    expect(complete).not.toHaveBeenCalled();
    expect(execute).toHaveBeenCalledTimes(1);
    expect(chat().messages.at(-1)).toEqual({
      role: 'assistant',
      content: '✓ canvas.inspect\n✗ node.delete',
      kind: 'execution',
    });
  });

  it('gives an empty execution message for []', async () => {
    const { send, chat } = setup();
    await send(' [] ');
    expect(chat().messages.at(-1)).toEqual({ role: 'assistant', content: '', kind: 'execution' });
  });

  it('shows only the results of a fenced answer, and the reason of a refused one', async () => {
    const { send, chat } = setup();
    complete.mockResolvedValueOnce('好的：\n```json\n[{"action":"canvas.inspect"}]\n```\n完成');
    await send('看看画布');
    expect(chat().messages.at(-1)).toEqual({ role: 'assistant', content: '✓ canvas.inspect', kind: 'execution' });
    complete.mockResolvedValueOnce('[{"action":"node.create","type":"doodle"}]');
    await send('画个涂鸦');
    expect(chat().messages.at(-1)?.content).toBe('✗ node.create 仅支持创建 Text、Image、Video、Audio、3D 基础节点');
    complete.mockResolvedValueOnce('普通回答');
    await send('你好');
    expect(chat().messages.at(-1)).toEqual({ role: 'assistant', content: '普通回答', kind: 'chat' });
  });

  it('runs nothing when the answer arrives after a project switch', async () => {
    let project = 'p1';
    const { send, chat, execute } = setup({ getProjectId: () => project });
    complete.mockImplementationOnce(async () => {
      project = 'p2';
      return '[{"action":"canvas.inspect"}]';
    });
    await send('看看');
    expect(execute).not.toHaveBeenCalled();
    expect(chat().messages.at(-1)?.content).toBe(CHAT_TEXTS.projectChanged);
  });

  it('sends three attachments without text as file lines', async () => {
    const { hook, send, chat } = setup();
    const files = [new File(['a'], 'a.png', { type: 'image/png' }), new File(['bb'], 'b'), new File([], 'c.txt')];
    const target = { files, value: 'picked' } as unknown as HTMLInputElement;
    act(() => hook.result.current.handleChatFileUpload({ target } as never));
    expect(target.value).toBe('');
    expect(chat().attachments).toHaveLength(3);
    await send('  ');
    expect(chat().messages[0].content).toBe('[附件]\n- a.png (image/png, 1 B)\n- b (文件, 2 B)\n- c.txt (文件, 0 B)');
    expect(chat().attachments).toEqual([]);
  });

  it('ignores a blank box and a send while busy', async () => {
    const { send, chat, input } = setup();
    await send('   ');
    expect(chat().messages).toEqual([]);
    let release!: (text: string) => void;
    complete.mockImplementationOnce(() => new Promise((resolve) => (release = resolve)));
    input.value = '第一条';
    let first!: Promise<void>;
    act(() => {
      first = chat().handleChatSend();
    });
    await send('第二条');
    expect(complete).toHaveBeenCalledTimes(1);
    await act(async () => {
      release('好');
      await first;
    });
    expect(contents(chat().messages)).toEqual(['第一条', '好']);
    expect(input.value).toBe('第二条');
  });

  it('reports a failed request and still records the exchange', async () => {
    const { send, chat } = setup();
    complete.mockRejectedValueOnce(new Error('HTTP 500'));
    await send('你好');
    expect(chat().messages.at(-1)).toEqual({ role: 'assistant', content: '[请求失败: HTTP 500]' });
    expect(chat().chatHistory).toHaveLength(1);
  });

  it('keeps keys out of messages, history and requests', async () => {
    setShellBridge(createFakeShell());
    const { send, chat } = setup({ models: [relayModel] });
    complete.mockRejectedValueOnce(new Error('relay https://relay.secret-host.example refused sk-chat-secret'));
    await send('{"action":"settings.api.configure","apiKey":"sk-typed-secret"}');
    await send('继续');
    const everything = JSON.stringify([chat().messages, chat().chatHistory, complete.mock.calls]);
    expect(everything).not.toContain('sk-typed-secret');
    expect(everything).toContain(MASKED_SECRET);
    const [base, key, , request] = complete.mock.calls[1];
    expect([base, key]).toEqual(['https://relay.secret-host.example', 'sk-chat-secret']);
    const sent = JSON.stringify([request, chat().messages, chat().chatHistory]);
    expect(sent).not.toContain('sk-chat-secret');
    expect(sent).not.toContain('secret-host');
    expect(request[0]).toEqual({ role: 'system', content: expect.stringContaining('当前画布：\n{"nodeCount":1') });
    expect(request.slice(1).every((message) => !('kind' in message))).toBe(true);
  });
});

describe('useAgentChat: history', () => {
  const tick = () => clock.advance(1_000);

  it('keeps one entry of four for two exchanges, and New Chat adds no duplicate', async () => {
    const { send, chat } = setup();
    await send('一');
    tick();
    await send('二');
    expect(chat().chatHistory.map((entry) => entry.messages.length)).toEqual([4]);
    act(() => chat().startNewChat());
    expect(chat().chatHistory).toHaveLength(1);
    expect(chat().messages).toEqual([]);
  });

  it('appends for a reopened older chat, replaces when continuing the last, and loses neither of A and B', async () => {
    const { send, chat } = setup();
    await send('A');
    act(() => chat().startNewChat());
    await send('B');
    const [a, b] = chat().chatHistory;
    act(() => chat().selectHistoryItem(a));
    await send('A2');
    expect(chat().chatHistory.map((entry) => contents(entry.messages))).toEqual([
      ['A', '答：A'],
      ['B', '答：B'],
      ['A', '答：A', 'A2', '答：A2'],
    ]);
    const ids = chat().chatHistory.map((entry) => entry.id);
    expect(new Set(ids).size).toBe(3);
    await send('A3');
    expect(chat().chatHistory).toHaveLength(3);
    expect(chat().chatHistory[2].messages).toHaveLength(6);
    expect(chat().chatHistory[1]).toBe(b);
  });

  it('records a conversation at New Chat when its entry was deleted', async () => {
    const { send, chat } = setup();
    await send('一');
    act(() => chat().deleteHistoryItem(chat().chatHistory[0].id));
    act(() => chat().startNewChat());
    expect(chat().chatHistory.map((entry) => entry.title)).toEqual(['一']);
  });
});
