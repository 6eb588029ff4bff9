import { describe, expect, it } from 'vitest';
import { createFakeRoot } from '../../canvas/graph/testing/fakeRoot';
import { commitGraphInsertSafely } from '../../canvas/graph/guardedInsert';
import { worldPoint } from '../../canvas/geometry/space';
import { applyRoleToCanvas, ROLE_TEXTS, type ApplyRoleTarget } from './applyRole';
import { ALL_CATEGORY, applyRoleOverrides, builtInRoleCards, filterRoles, roleCategories } from './roleCards';
import { makeRolePlaceholderImage, SVG_DATA_URL_PREFIX } from './rolePicture';
import type { HistoryItem } from '../../projects/snapshot';

const naomi = builtInRoleCards.find((card) => card.name === 'Naomi')!;

describe('the role picture', () => {
  it('is a 1200 × 900 SVG document with its texts, even when they look like markup', () => {
    const url = makeRolePlaceholderImage('A&B</text><script/>', '#b91c1c', '都市 · "角色板"');
    expect(url.startsWith(SVG_DATA_URL_PREFIX)).toBe(true);
    const source = decodeURIComponent(url.slice(SVG_DATA_URL_PREFIX.length));
    const doc = new DOMParser().parseFromString(source, 'image/svg+xml');
    expect(doc.getElementsByTagName('parsererror')).toHaveLength(0);
    const svg = doc.documentElement;
    expect([svg.getAttribute('width'), svg.getAttribute('height')]).toEqual(['1200', '900']);
    expect(svg.getElementsByTagName('script')).toHaveLength(0);
    const texts = [...svg.getElementsByTagName('text')].map((node) => node.textContent);
    expect(texts).toEqual(
      expect.arrayContaining([
        'A&B</text><script/>',
        '都市 · "角色板"',
        '角色设定',
        '正面 / 背面 / 侧面',
        '风格关键词',
      ]),
    );
  });

  it('built-in cards carry their display name in capitals', () => {
    const source = decodeURIComponent(naomi.image.slice(SVG_DATA_URL_PREFIX.length));
    expect(source).toContain('>NAOMI<');
  });
});

describe('filtering roles', () => {
  it.each([
    ['a tag', ALL_CATEGORY, '眼镜', ['Naomi']],
    ['a category', '赛博幻想', '', ['Zero']],
    ['a name in any case', ALL_CATEGORY, '  mIRA ', ['Mira']],
    ['a category and a search that do not meet', '赛博幻想', '眼镜', []],
    ['nothing', ALL_CATEGORY, '', ['Reina', 'Naomi', 'Zero', 'Mira']],
  ])('by %s', (_name, category, search, names) => {
    expect(filterRoles(builtInRoleCards, category, search).map((card) => card.name)).toEqual(names);
  });

  it('lists "全部" and each category once, in card order', () => {
    const cards = [...builtInRoleCards, { ...naomi, id: 'again' }];
    expect(roleCategories(cards)).toEqual([ALL_CATEGORY, '未来都市', '都市现实', '赛博幻想', '动作冒险']);
  });

  it('lays overrides over the cards; a stored image that is not an inline picture is ignored', () => {
    const [reina, second] = applyRoleOverrides(builtInRoleCards, {
      'role-cyber-reina': { prompt: 'new prompt', image: 'data:image/png;base64,AAAA' },
      'role-street-naomi': { image: 'https://example.com/x.png' },
    });
    expect([reina.prompt, reina.image]).toEqual(['new prompt', 'data:image/png;base64,AAAA']);
    expect(second).toEqual(naomi);
  });
});

describe('applying a role card', () => {
  function setup() {
    const root = createFakeRoot();
    const history: HistoryItem[] = [];
    let closed = 0;
    const target: ApplyRoleTarget = {
      commitInsert: (label, producer, options) => commitGraphInsertSafely(root.target, label, producer, options),
      getViewportCenterWorld: () => worldPoint(40, -30),
      prependHistoryItem: (item) => history.unshift(item),
      closeRoleView: () => void (closed += 1),
      showToast: (message) => root.state.toasts.push(message),
    };
    return { root, target, history, closed: () => closed };
  }

  it('twice: two 320 × 320 nodes at the view centre and two history items, all with their own ids', async () => {
    const { root, target, history, closed } = setup();
    await applyRoleToCanvas(naomi, target);
    await applyRoleToCanvas(naomi, target);
    expect(root.state.nodes).toHaveLength(2);
    for (const node of root.state.nodes) {
      expect(node).toMatchObject({ type: 'image', x: 40, y: -30, width: 320, height: 320, name: 'Naomi' });
      expect(node.content).toBe(naomi.image);
      expect(node.promptText).toBe(naomi.prompt);
      expect(node.id).toMatch(/^[0-9a-z]{9}$/);
    }
    expect(root.state.nodes[0].id).not.toBe(root.state.nodes[1].id);
    expect(history.map((item) => item.id)).toEqual([
      expect.stringMatching(/^history_\d+_[0-9a-z]{4}$/),
      expect.any(String),
    ]);
    expect(history[0].id).not.toBe(history[1].id);
    expect(history[0]).toMatchObject({
      type: 'image',
      content: naomi.image,
      nodeName: 'Naomi',
      promptText: naomi.prompt,
    });
    expect(closed()).toBe(2);
    expect(root.state.toasts).toEqual([ROLE_TEXTS.applied, ROLE_TEXTS.applied]);
  });

  it('a failed apply shows its text and records no history item', async () => {
    const { root, target, history, closed } = setup();
    target.getViewportCenterWorld = () => {
      throw new Error('no stage');
    };
    expect(await applyRoleToCanvas(naomi, target)).toBe(false);
    expect([root.state.nodes, history, closed()]).toEqual([[], [], 0]);
    expect(root.state.toasts).toEqual([ROLE_TEXTS.applyFailed]);
  });
});
