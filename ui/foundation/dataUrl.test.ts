import { describe, expect, it } from 'vitest';
import { dataUrlToBytes } from './dataUrl';

const PNG_HEAD = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
const utf8 = (text: string) => [...new TextEncoder().encode(text)];

describe('dataUrlToBytes', () => {
  it.each<[string, string, number[]]>([
    ['Base64', 'data:image/png;base64,iVBORw0KGgo=', PNG_HEAD],
    ['Base64, marker in capitals', 'DATA:image/png;BASE64,iVBORw0KGgo=', PNG_HEAD],
    ['Base64 up to a second comma', 'data:;base64,aGk=,aGk=', utf8('hi')],
    ['Base64 spread over lines', 'data:image/png;base64,iVBO\nRw0K\r\nGgo=', PNG_HEAD],
    ['Base64 with an escaped padding', 'data:text/plain;base64,aGk%3D', utf8('hi')],
    ['bare Base64', 'iVBORw0KGgo=', PNG_HEAD],
    ['percent-encoded binary', 'data:image/png,%89PNG%0D%0A%1A%0A', PNG_HEAD],
    ['percent-encoded binary, escapes in lower case', 'data:image/png,%89%50%4e%47%0d%0a%1a%0a', PNG_HEAD],
    ['text as UTF-8', 'data:image/svg+xml,<svg>é</svg>', utf8('<svg>é</svg>')],
    ['escaped UTF-8 text', 'data:image/svg+xml;charset=utf-8,%3Csvg%3E%E6%B5%8B%3C/svg%3E', utf8('<svg>测</svg>')],
    ['parameters before the payload', 'data:audio/mpeg;name=a.mp3,%FF%FB', [0xff, 0xfb]],
    ['a comma inside the text payload', 'data:text/plain,a,b', utf8('a,b')],
    ['malformed escapes kept as written', 'data:text/plain,100%%zz%4', utf8('100%%zz%4')],
    ['an escape cut at the end', 'data:text/plain,%E6%B5', [0xe6, 0xb5]],
    ['an empty payload', 'data:,', []],
  ])('%s', (_label, url, bytes) => {
    expect([...dataUrlToBytes(url)]).toEqual(bytes);
  });

  it.each(['data:image/png;base64,!!!!', 'data:image/png;base64,a', 'not base64'])('throws on %j', (url) => {
    expect(() => dataUrlToBytes(url)).toThrow();
  });
});
