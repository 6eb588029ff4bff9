import { describe, expect, it } from 'vitest';
import { renderFailureMessage, shouldIgnoreRuntimeNotice, stringifyRuntimeError } from './runtimeErrors';

describe('shouldIgnoreRuntimeNotice', () => {
  it.each([
    ['Script error.', true],
    ['  Script error.  ', true],
    ['Script error. in app', false],
    ["Failed to execute 'removeChild' on 'Node': gone", true],
    ['NotFoundError: The node to be removed is not a child of this node.', true],
    ['The resource id 42 is invalid.', true],
    ['the RESOURCE ID 7 is invalid', true],
    ['The resource id  is invalid.', false],
    ['The resource id 42 is invalid. Retry', false],
    ['TypeError: x is undefined', false],
  ])('%j → %s', (message, ignored) => {
    expect(shouldIgnoreRuntimeNotice(message)).toBe(ignored);
  });
});

describe('stringifyRuntimeError', () => {
  const circular: Record<string, unknown> = {};
  circular.self = circular;
  const nameOnly = new TypeError('');

  it.each([
    ['an error', new Error('boom'), 'boom'],
    ['an error without message', nameOnly, 'TypeError'],
    ['a string', 'plain', 'plain'],
    ['an object', { code: 'E1', n: 2 }, '{"code":"E1","n":2}'],
    ['null', null, 'null'],
    ['a number', 3, '3'],
    ['undefined', undefined, 'Unknown runtime error'],
    ['a circular object', circular, 'Unknown runtime error'],
    ['a BigInt', BigInt(1), 'Unknown runtime error'],
  ])('%s', (_name, value, expected) => {
    expect(stringifyRuntimeError(value)).toBe(expected);
  });

  it('names a render failure without a message "Unknown error"', () => {
    expect(renderFailureMessage(new Error(''))).toBe('Unknown error');
    expect(renderFailureMessage('text')).toBe('Unknown error');
    expect(renderFailureMessage({ message: 'shaped like one' })).toBe('shaped like one');
  });
});
