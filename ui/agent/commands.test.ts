import { describe, expect, it } from 'vitest';
import { AGENT_COMMAND_ERRORS, normalizeAgentAudioTracks, parseAgentCommands, validateAgentCommand } from './commands';

describe('validateAgentCommand', () => {
  it.each([
    [0, 1],
    [2.5, 3],
    [9, 4],
    [-3, 1],
    ['2', 1],
    [undefined, 1],
  ])('node.run count %j gives %i', (count, expected) => {
    expect(validateAgentCommand({ action: 'node.run', node: 'a', count })).toEqual({
      action: 'node.run',
      node: 'a',
      count: expected,
    });
  });

  it.each([
    [null, AGENT_COMMAND_ERRORS.action],
    [[{ action: 'canvas.inspect' }], AGENT_COMMAND_ERRORS.action],
    [{}, AGENT_COMMAND_ERRORS.action],
    [{ action: 'node.explode' }, AGENT_COMMAND_ERRORS.action],
    [{ action: 'node.create', type: 'doodle' }, AGENT_COMMAND_ERRORS.createType],
    [{ action: 'node.create', type: 'avatar_video' }, AGENT_COMMAND_ERRORS.createType],
    [{ action: 'node.create', type: '<b>' }, AGENT_COMMAND_ERRORS.createType],
    [{ action: 'node.update', node: '  ' }, AGENT_COMMAND_ERRORS.updateNode],
    [{ action: 'node.delete', node: 7 }, AGENT_COMMAND_ERRORS.deleteNode],
    [{ action: 'node.connect', source: 'a' }, AGENT_COMMAND_ERRORS.connectEnds],
    [{ action: 'node.run', node: '' }, AGENT_COMMAND_ERRORS.runNode],
  ])('%j fails with its text', (input, message) => {
    expect(() => validateAgentCommand(input)).toThrow(message);
  });

  it('builds the clean command from the listed keys only', () => {
    const input = JSON.parse(
      '{"action":"node.create","type":"image","name":"","prompt":" cat ","imageQuality":"ultra","videoDuration":"5",' +
        '"videoGenerateAudio":true,"x":10,"y":2000000,"extra":1,"__proto__":{"polluted":true},"constructor":{}}',
    ) as unknown;
    const command = validateAgentCommand(input);
    expect(command).toEqual({
      action: 'node.create',
      type: 'image',
      name: '',
      prompt: ' cat ',
      videoGenerateAudio: true,
      x: 10,
    });
    expect(Object.getPrototypeOf(command)).toBe(Object.prototype);
    expect(Object.keys(command)).not.toContain('__proto__');
  });

  it('keeps an empty connect end and an untrimmed node name', () => {
    expect(validateAgentCommand({ action: 'node.connect', source: '', target: 'b' })).toEqual({
      action: 'node.connect',
      source: '',
      target: 'b',
    });
    expect(validateAgentCommand({ action: 'node.delete', node: ' a ' })).toEqual({
      action: 'node.delete',
      node: ' a ',
    });
  });

  it('rounds the active track and keeps it at least 1', () => {
    const clean = (value: number) =>
      validateAgentCommand({ action: 'node.update', node: 'a', audioActiveTrackIndex: value });
    expect(clean(2.5)).toMatchObject({ audioActiveTrackIndex: 3 });
    expect(clean(-4)).toMatchObject({ audioActiveTrackIndex: 1 });
  });
});

describe('normalizeAgentAudioTracks', () => {
  it('looks at the first 8 entries; dropped entries keep their position number', () => {
    const input = [
      { url: ' https://a/1.mp3 ', title: '  ', duration: 3 },
      { url: '   ' },
      [{ url: 'https://nested' }],
      { url: 'https://a/4.mp3', title: ' Four ', audioIndex: 6.5 },
      { url: 'https://a/5.mp3', audioIndex: -2, duration: '9' },
      null,
      'https://a/7.mp3',
      { url: 'https://a/8.mp3' },
      { url: 'https://a/9.mp3' },
      { url: 'https://a/10.mp3' },
    ];
    expect(normalizeAgentAudioTracks(input)).toEqual([
      { audioIndex: 1, url: 'https://a/1.mp3', duration: 3 },
      { audioIndex: 7, url: 'https://a/4.mp3', title: 'Four' },
      { audioIndex: 1, url: 'https://a/5.mp3' },
      { audioIndex: 8, url: 'https://a/8.mp3' },
    ]);
  });

  it('drops the field when no track survives', () => {
    expect(validateAgentCommand({ action: 'node.update', node: 'a', audioTracks: [{ url: '' }] })).toEqual({
      action: 'node.update',
      node: 'a',
    });
  });
});

describe('parseAgentCommands', () => {
  const inspect = [{ action: 'canvas.inspect' }];
  it.each([
    ['prose around a json fence', 'Sure:\n```json\n[{"action":"canvas.inspect"}]\n```\nDone.', inspect],
    ['a fence tagged JSON in capitals', '```JSON {"action":"canvas.inspect"}```', inspect],
    ['a bare fence', '```\n{"action":"canvas.inspect"}\n```', inspect],
    ['only the first fence counts', '```json\n[]\n```\n```json\n[{"action":"canvas.inspect"}]\n```', []],
    ['leading white space', '   \n {"action":"canvas.inspect"}', inspect],
    ['an empty array', '[]', []],
    ['a fence tagged with another word', '```js\n{"action":"canvas.inspect"}\n```', null],
    ['an empty fence', '``````', null],
    ['prose before the JSON', 'run {"action":"canvas.inspect"}', null],
    ['an empty object', '{}', null],
    ['a syntax error', '{"action": "canvas.inspect",}', null],
    ['one invalid element', '[{"action":"canvas.inspect"},{"action":"node.create","type":"doodle"}]', null],
  ])('%s', (_, text, expected) => {
    expect(parseAgentCommands(text)).toEqual(expected);
  });
});
