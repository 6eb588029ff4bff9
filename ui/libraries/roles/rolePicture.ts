// The built-in cards' character-sheet picture: an SVG board in the card's accent colour, built from
// escaped text (names and subtitles never become markup) and delivered as a data URL.

type Attributes = Record<string, string | number>;

const escapeXml = (text: string) =>
  text.replace(/[&<>"']/g, (char) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&apos;' })[char]!);

function element(name: string, attributes: Attributes, children: readonly string[] = []): string {
  const attrs = Object.entries(attributes)
    .map(([key, value]) => ` ${key}="${escapeXml(String(value))}"`)
    .join('');
  return children.length === 0 ? `<${name}${attrs}/>` : `<${name}${attrs}>${children.join('')}</${name}>`;
}

const text = (x: number, y: number, size: number, content: string, extra: Attributes = {}) =>
  element('text', { x, y, 'font-size': size, 'font-family': 'Helvetica, Arial, sans-serif', ...extra }, [
    escapeXml(content),
  ]);

const rect = (x: number, y: number, width: number, height: number, rx: number, extra: Attributes = {}) =>
  element('rect', { x, y, width, height, rx, ...extra });

export const ROLE_PICTURE_SIZE = { width: 1200, height: 900 } as const;
export const SVG_DATA_URL_PREFIX = 'data:image/svg+xml;charset=utf-8,';

export function makeRolePlaceholderImage(displayName: string, accent: string, subtitle: string): string {
  const bold = { 'font-weight': 'bold' };
  const accentFill = { fill: 'url(#accent)' };
  const svg = element(
    'svg',
    {
      xmlns: 'http://www.w3.org/2000/svg',
      width: ROLE_PICTURE_SIZE.width,
      height: ROLE_PICTURE_SIZE.height,
      viewBox: `0 0 ${ROLE_PICTURE_SIZE.width} ${ROLE_PICTURE_SIZE.height}`,
    },
    [
      element('defs', {}, [
        element('linearGradient', { id: 'board', x1: 0, y1: 0, x2: 1, y2: 1 }, [
          element('stop', { offset: '0%', 'stop-color': '#f5f5f4' }),
          element('stop', { offset: '100%', 'stop-color': '#e7e5e4' }),
        ]),
        element('linearGradient', { id: 'accent', x1: 0, y1: 0, x2: 1, y2: 1 }, [
          element('stop', { offset: '0%', 'stop-color': accent }),
          element('stop', { offset: '100%', 'stop-color': '#111827' }),
        ]),
      ]),
      rect(0, 0, 1200, 900, 36, { fill: 'url(#board)' }),
      rect(36, 36, 390, 828, 28, { fill: '#ffffff' }),
      rect(456, 36, 708, 264, 28, { fill: '#ffffff' }),
      rect(456, 332, 420, 532, 28, { fill: '#ffffff' }),
      rect(900, 332, 264, 532, 28, { fill: '#ffffff' }),
      rect(70, 72, 322, 740, 22, { ...accentFill, opacity: 0.12 }),
      rect(490, 72, 640, 110, 20, { ...accentFill, opacity: 0.1 }),
      text(520, 145, 76, displayName, { ...bold, fill: accent }),
      text(520, 210, 28, subtitle, { fill: '#52525b' }),
      text(86, 132, 34, '角色设定', { ...bold, fill: '#111827' }),
      text(86, 176, 20, '正面 / 背面 / 侧面', { fill: '#71717a' }),
      text(560, 430, 28, '面部参考', { ...bold, fill: '#111827' }),
      text(954, 430, 24, '材质细节', { ...bold, fill: '#111827' }),
      text(954, 612, 24, '配色说明', { ...bold, fill: '#111827' }),
      text(954, 758, 24, '风格关键词', { ...bold, fill: '#111827' }),
      rect(126, 224, 210, 500, 100, { fill: accent, opacity: 0.82 }),
      rect(540, 384, 252, 360, 26, { fill: accent, opacity: 0.16 }),
      rect(934, 384, 196, 160, 22, { fill: accent, opacity: 0.16 }),
      rect(934, 570, 196, 120, 22, { fill: accent, opacity: 0.12 }),
      rect(934, 716, 196, 120, 22, { fill: accent, opacity: 0.1 }),
    ],
  );
  return `${SVG_DATA_URL_PREFIX}${encodeURIComponent(svg)}`;
}
