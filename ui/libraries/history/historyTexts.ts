import type { HistoryItemType } from '../../projects/snapshot';
// The history views' own texts.

export const HISTORY_TYPE_LABELS: Readonly<Record<HistoryItemType, { short: string; long: string }>> = {
  text: { short: '文', long: '文字历史' },
  image: { short: '图', long: '图片历史' },
  video: { short: '视', long: '视频历史' },
  audio: { short: '音', long: '音频历史' },
};

export const HISTORY_TEXTS = {
  typeGroup: '历史类型',
  openBrowser: '打开全部历史记录',
  browseAll: '浏览全部',
  closePopup: '关闭历史记录',
  closeBrowser: '关闭全部历史记录',
  close: '关闭',
  empty: '暂无历史',
  browserEmpty: '当前类型暂无历史记录',
  browserEmptyHint: '生成或导入素材后会显示在这里',
  browserTitle: '我的',
  emptyText: '空文字记录',
  noModel: '模型未记录',
  audioRecord: '音频记录',
  unnamed: '历史素材',
  toCanvas: '画布',
  toCanvasLong: '加入画布',
  toCanvasTitle: '加入画布',
  reveal: '定位',
  revealLong: '定位素材',
  revealTitle: '在文件管理器中定位素材',
  previewUnavailable: '预览暂不可用，可使用下载',
  toCanvasLabel: (name: string) => `将 ${name} 加入画布`,
  revealLabel: (name: string) => `定位 ${name} 的本地文件`,
} as const;
