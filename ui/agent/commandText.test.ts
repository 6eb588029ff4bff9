import { describe, expect, it } from 'vitest';
import { planAgentCommandText } from './commandText';
import { AGENT_BATCH_MESSAGES, AGENT_COMMAND_ERRORS } from './commands';

const commandsOf = (action: string, count: number, extra: Record<string, unknown> = {}) =>
  JSON.stringify(Array.from({ length: count }, (_, index) => ({ action, node: `n${index}`, ...extra })));

describe('planAgentCommandText', () => {
  it.each([
    ['prose', 'hello there', 'user', { kind: 'conversation' }],
    ['a fence not tagged json', '```ts\n[]\n```', 'model', { kind: 'conversation' }],
    ['broken JSON from a model', '[{"action":', 'model', { kind: 'conversation' }],
    ['JSON without actions from a model', '{"answer": 42}', 'model', { kind: 'conversation' }],
    ['an invalid typed batch', '[{"action":"node.create","type":"doodle"}]', 'user', { kind: 'conversation' }],
    [
      'an invalid model batch',
      '[{"action":"canvas.inspect"},{"action":"node.update","node":" "}]',
      'model',
      { kind: 'refused', reason: AGENT_COMMAND_ERRORS.updateNode },
    ],
    [
      '51 commands',
      commandsOf('node.delete', 51),
      'user',
      { kind: 'refused', reason: AGENT_BATCH_MESSAGES.tooManyCommands(51) },
    ],
    ['11 runs', commandsOf('node.run', 11), 'model', { kind: 'refused', reason: AGENT_BATCH_MESSAGES.tooManyRuns }],
    [
      '11 typed runs',
      commandsOf('node.run', 11),
      'user',
      { kind: 'refused', reason: AGENT_BATCH_MESSAGES.tooManyRuns },
    ],
  ] as const)('%s', (_, text, origin, expected) => {
    expect(planAgentCommandText(text, origin)).toEqual(expected);
  });

  it('runs a batch within the limits', () => {
    const plan = planAgentCommandText(commandsOf('node.run', 10), 'model');
    expect(plan.kind).toBe('commands');
    expect(plan.kind === 'commands' && plan.commands).toHaveLength(10);
  });

  it('refuses a command text over 4 MiB before parsing it, but not long prose', () => {
    const padding = ' '.repeat(4 * 1024 * 1024);
    expect(planAgentCommandText(`[${padding}]`, 'model')).toEqual({
      kind: 'refused',
      reason: AGENT_BATCH_MESSAGES.textTooLarge,
    });
    expect(planAgentCommandText(`story${padding}`, 'user')).toEqual({ kind: 'conversation' });
  });

  it('counts bytes, not characters', () => {
    const name = '节'.repeat(1_500_000); // 4.5 MB as UTF-8 in 1.5 M characters
    expect(planAgentCommandText(`{"action":"node.delete","node":"${name}"}`, 'user')).toEqual({
      kind: 'refused',
      reason: AGENT_BATCH_MESSAGES.textTooLarge,
    });
  });
});
