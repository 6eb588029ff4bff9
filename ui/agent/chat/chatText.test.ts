import { describe, expect, it } from 'vitest';
import {
  AGENT_PROMPT_SECTIONS,
  buildAgentSystemPrompt,
  chatTitleFromMessages,
  compactModelName,
  formatByteSize,
  MASKED_SECRET,
  maskAgentSecrets,
} from './chatText';

describe('chat texts', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1048575, '1024.0 KB'],
    [1048576, '1.0 MB'],
  ])('formatByteSize(%d) is %s', (bytes, text) => expect(formatByteSize(bytes)).toBe(text));

  it.each([
    ['Gemini 3 Pro Preview', 'Gemini 3 Pro'],
    ['Claude Thinking 4', 'Claude'],
    ['Agent Components preview', 'Agent Components'],
    ['Model Components', 'Model'],
    ['Thinking Machine', 'Thinking Machine'],
    ['  Plain  ', 'Plain'],
  ])('compactModelName(%j) is %j', (name, compact) => expect(compactModelName(name)).toBe(compact));

  it.each([
    [[], ''],
    [[{ content: 'a'.repeat(30) }], 'a'.repeat(30)],
    [[{ content: 'a'.repeat(31) }, { content: 'b' }], `${'a'.repeat(30)}...`],
  ])('chatTitleFromMessages of %j', (messages, title) => expect(chatTitleFromMessages(messages)).toBe(title));

  it.each([
    [
      'an object',
      '{"action":"settings.api.configure","apiKey":"sk-1","name":"a"}',
      `{"action":"settings.api.configure","apiKey":"${MASKED_SECRET}","name":"a"}`,
    ],
    [
      'an array, other actions untouched',
      '[{"action":"settings.api.configure","apiKey":"sk-1"},{"action":"node.create","apiKey":"keep"}]',
      `[{"action":"settings.api.configure","apiKey":"${MASKED_SECRET}"},{"action":"node.create","apiKey":"keep"}]`,
    ],
    [
      'text that does not parse',
      '请配置 settings.api.configure {"ApiKey": "sk-\\"x", "apikey":"sk-2"}',
      `请配置 settings.api.configure {"ApiKey": "${MASKED_SECRET}", "apikey":"${MASKED_SECRET}"}`,
    ],
    ['no such action', '{"apiKey":"sk-1"}', '{"apiKey":"sk-1"}'],
  ])('maskAgentSecrets: %s', (_, text, masked) => expect(maskAgentSecrets(text)).toBe(masked));

  it('builds the system prompt in its five sections with the summary last', () => {
    const prompt = buildAgentSystemPrompt('{"nodeCount":0}');
    const order = [
      '你是 Zelk AI Studio 画布 Agent。',
      '只回复 JSON 命令数组，不要使用 Markdown',
      AGENT_PROMPT_SECTIONS.safety,
      AGENT_PROMPT_SECTIONS.commandsHeading,
      AGENT_PROMPT_SECTIONS.rules,
      '当前画布：\n{"nodeCount":0}',
    ].map((part) => prompt.indexOf(part));
    expect(order.every((at) => at >= 0)).toBe(true);
    expect([...order].sort((a, b) => a - b)).toEqual(order);
    expect(prompt.endsWith('{"nodeCount":0}')).toBe(true);
    const templates = prompt.split('\n').filter((line) => line.startsWith('{"action"'));
    expect(templates.map((line) => (JSON.parse(line) as { action: string }).action)).toEqual([
      'canvas.inspect',
      'node.create',
      'node.update',
      'node.delete',
      'node.connect',
      'node.run',
    ]);
  });
});
