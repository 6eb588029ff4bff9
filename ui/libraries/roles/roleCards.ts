// The role library's cards: the four built in, the user's overrides laid over them, the filter,
// and what applying a card puts on the canvas and into the history.
import { createNodeId, type NodeInsertBatch } from '../../canvas/factories';
import type { WorldPoint } from '../../canvas/geometry/space';
import type { CanvasNode } from '../../canvas/model';
import { randomBase36 } from '../../foundation/ids';
import { isInlinePicture, type RoleOverrides } from './roleOverrides';
import { makeRolePlaceholderImage } from './rolePicture';
import type { HistoryItem } from '../../projects/snapshot';

export interface RoleAttribute {
  label: string;
  value: string;
}

export interface RoleCard {
  id: string;
  name: string;
  category: string;
  tags: string[];
  image: string;
  description: string;
  prompt: string;
  attributes: RoleAttribute[];
}

export const ALL_CATEGORY = '全部';
/** Applied cards keep this size whatever the node scale. */
export const ROLE_NODE_SIZE = 320;
const HISTORY_ID_SUFFIX_LENGTH = 4;

const BUILT_IN = [
  {
    id: 'role-cyber-reina',
    name: 'Reina',
    category: '未来都市',
    tags: ['女性', '未来', '角色设定'],
    accent: '#7c3aed',
    subtitle: '未来都市 · 冷静干练 · 角色板',
    style: '科幻时装',
    description: '短发、克制表情、未来都市战术服，整体偏冷色工业时尚感。',
    prompt:
      '未来都市女性角色设定板，短发，冷静神态，战术风短夹克与贴身作战服，正面背面侧面完整展示，附带面部特写与材质细节，高级角色设定图，纯净白底。',
  },
  {
    id: 'role-street-naomi',
    name: 'Naomi',
    category: '都市现实',
    tags: ['女性', '都市', '眼镜'],
    accent: '#b91c1c',
    subtitle: '都市现实 · 利落克制 · 角色板',
    style: '轻写实',
    description: '都市现实风角色，短卷发与轻薄外套，整体偏成熟冷感。',
    prompt:
      '都市现实女性角色设定板，黑色短卷发，轻薄短夹克，眼镜，干净白底，正面背面和头像细节一体化展示，角色设定稿风格，精致服装结构。',
  },
  {
    id: 'role-alt-zero',
    name: 'Zero',
    category: '赛博幻想',
    tags: ['女性', '次元感', '设定板'],
    accent: '#0f766e',
    subtitle: '赛博幻想 · 轻次元感 · 角色板',
    style: '次元写实',
    description: '浅色短发与轻机能服装，更偏轻次元角色展示。',
    prompt:
      '赛博幻想女性角色设定板，浅色短发，轻机能风夹克短裤，白底角色三视图与头像参考拼板，清晰服装结构和材质说明，高质量角色卡。',
  },
  {
    id: 'role-adventure-mira',
    name: 'Mira',
    category: '动作冒险',
    tags: ['女性', '冒险', '短发'],
    accent: '#7c2d12',
    subtitle: '动作冒险 · 野外机能 · 角色板',
    style: '机能冒险',
    description: '动作冒险风角色，实用型装备和靴子，适合任务类设定。',
    prompt:
      '动作冒险女性角色设定板，短发，实用型背心短裤和护具，高筒靴，白底三视图加头像细节，任务感强，机能冒险风，清晰角色设定展示。',
  },
] as const;

export const builtInRoleCards: readonly RoleCard[] = BUILT_IN.map(({ accent, subtitle, style, ...card }) => ({
  ...card,
  tags: [...card.tags],
  image: makeRolePlaceholderImage(card.name.toUpperCase(), accent, subtitle),
  attributes: [
    { label: '类型', value: card.category },
    { label: '性别', value: '女' },
    { label: '年龄段', value: '青年' },
    { label: '风格', value: style },
  ],
}));

export function applyRoleOverrides(cards: readonly RoleCard[], overrides: RoleOverrides): RoleCard[] {
  return cards.map((card) => {
    const override = Object.prototype.hasOwnProperty.call(overrides, card.id) ? overrides[card.id] : undefined;
    if (!override) return card;
    const laid = { ...card };
    if (typeof override.prompt === 'string') laid.prompt = override.prompt;
    if (isInlinePicture(override.image)) laid.image = override.image;
    return laid;
  });
}

export function roleCategories(cards: readonly RoleCard[]): string[] {
  return [ALL_CATEGORY, ...new Set(cards.map((card) => card.category))];
}

export function filterRoles(cards: readonly RoleCard[], category: string, search: string): RoleCard[] {
  const needle = search.trim().toLowerCase();
  return cards.filter((card) => {
    if (category !== ALL_CATEGORY && card.category !== category) return false;
    if (!needle) return true;
    return [card.name, card.description, card.prompt, ...card.tags].some((text) => text.toLowerCase().includes(needle));
  });
}

export function createRoleImageNode(
  card: RoleCard,
  viewCenter: WorldPoint,
  generateId: () => string = createNodeId,
): NodeInsertBatch {
  const node: CanvasNode = {
    id: generateId(),
    type: 'image',
    x: viewCenter.x,
    y: viewCenter.y,
    width: ROLE_NODE_SIZE,
    height: ROLE_NODE_SIZE,
    content: card.image,
    name: card.name,
    promptText: card.prompt,
  };
  return { nodes: [node] };
}

export function createRoleHistoryItem(
  card: RoleCard,
  at: number,
  suffix: () => string = () => randomBase36(HISTORY_ID_SUFFIX_LENGTH),
): HistoryItem {
  return {
    id: `history_${at}_${suffix()}`,
    type: 'image',
    content: card.image,
    nodeName: card.name,
    promptText: card.prompt,
    timestamp: at,
  };
}
