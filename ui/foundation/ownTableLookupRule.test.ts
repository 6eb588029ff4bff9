// @vitest-environment node
// The lint rule against plain lookups in string-indexed tables, through the project's own config.
import { ESLint } from 'eslint';
import { fileURLToPath } from 'node:url';
import { beforeAll, describe, expect, it } from 'vitest';

const root = fileURLToPath(new URL('../..', import.meta.url));
const eslint = new ESLint({ cwd: root });

async function flagged(code: string): Promise<number> {
  const [result] = await eslint.lintText(code, { filePath: 'ui/foundation/lookupProbe.ts' });
  const fatal = result.messages.filter((message) => message.fatal);
  expect(fatal).toEqual([]);
  return result.messages.filter((message) => message.ruleId === 'zelk/own-table-lookup').length;
}

const table = (declaration: string) => `${declaration}\nexport const look = (word: string) =>`;

describe('own-table-lookup', () => {
  // the first run loads the config and the parser
  beforeAll(() => eslint.lintText('', { filePath: 'ui/foundation/lookupProbe.ts' }), 60_000);

  it.each([
    ['Record<string, …>', table("const T: Record<string, string> = { a: 'x' };") + " T[word] ?? 'd';"],
    ['Readonly<Record<string, …>>', table("const T: Readonly<Record<string, string>> = { a: 'x' };") + ' T[word];'],
    ['Partial<Record<string, …>>', table("const T: Partial<Record<string, string>> = { a: 'x' };") + ' T[word];'],
    ['an index signature', table("const T: { [key: string]: string } = { a: 'x' };") + ' T[word];'],
    ['a frozen literal', table("const T: Record<string, string> = Object.freeze({ a: 'x' });") + ' T[word];'],
    ['a literal cast to any key', table("const T = { a: 'x' } as Record<string, string>;") + ' T[word];'],
    ['a lookup widened by a cast', table("const T = { a: 'x' };") + ' (T as Record<string, string>)[word];'],
    [
      'a guard over another table',
      table("const T: Record<string, string> = { a: 'x' };") + ' Object.hasOwn({}, word) ? T[word] : "";',
    ],
  ])('flags %s', async (_, code) => {
    expect(await flagged(code)).toBe(1);
  });

  it.each([
    [
      'Object.hasOwn',
      table("const T: Record<string, string> = { a: 'x' };") + " Object.hasOwn(T, word) ? T[word] : 'd';",
    ],
    [
      'hasOwnProperty.call',
      table("const T: Record<string, string> = { a: 'x' };") +
        ' Object.prototype.hasOwnProperty.call(T, word) && T[word];',
    ],
    [
      'an if over the table',
      "const T: Record<string, string> = { a: 'x' };\nexport function look(word: string) {\n  if (Object.hasOwn(T, word)) return T[word];\n  return '';\n}",
    ],
    [
      'ownEntry',
      "import { ownEntry } from './ownEntry';\n" +
        table("const T: Record<string, string> = { a: 'x' };") +
        ' ownEntry(T, word);',
    ],
    ['a fixed key', table("const T: Record<string, string> = { a: 'x' };") + " T['a'] + word;"],
    [
      'a write',
      "const T: Record<string, string> = { a: 'x' };\nexport const put = (word: string) => {\n  T[word] = 'y';\n};",
    ],
    ['a table without a prototype', table('const T: Record<string, string> = Object.create(null);') + ' T[word];'],
    [
      'literal keys checked by satisfies',
      "const T = { a: 'x' } as const satisfies Record<string, string>;\nexport const look = (word: 'a') => T[word];",
    ],
    [
      'a parameter of the same name',
      table("const T: Record<string, string> = { a: 'x' };") + ' ((T: string[]) => T[word.length])([]);',
    ],
  ])('lets %s pass', async (_, code) => {
    expect(await flagged(code)).toBe(0);
  });
});
