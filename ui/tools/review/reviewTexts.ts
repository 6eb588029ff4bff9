// The review desk's own strings.

export const REVIEW_STAGE_TEXTS = {
  title: '看片台',
  close: '关闭看片台',
  cardArea: '看片台卡牌空间',
  previous: '上一张',
  next: '下一张',
} as const;

export const REVIEW_CARD_TEXTS = {
  discarded: '已淘汰',
  unnamed: '未命名节点',
  emptyText: '空文本节点',
  noPreview: '无预览内容',
  imageAlt: '看片台图片',
  star: (k: number) => `${k} 星`,
} as const;
