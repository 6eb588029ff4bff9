// The asset views' own texts.
export const ASSET_TEXTS = {
  title: '我的资产',
  roleLibrary: 'AI角色库',
  browseAll: '浏览全部',
  close: '关闭',
  popupSearch: '搜索资产包...',
  browserSearch: '搜索资产...',
  upload: '上传',
  empty: '暂无资产',
  emptyHint: '上传后可拖入画布或编辑提示词',
  hasPrompt: '已含提示词',
  draggable: '可拖拽',
  dragging: '拖拽中',
  insert: '插入画布',
  edit: '编辑',
  delete: '删除',
  noPrompt: '未设置提示词',
  detail: '详情',
  promptBox: '提示词',
  promptPlaceholder: '给这份资产写一个可复用的提示词...',
  descriptionBox: '描述区',
  descriptionPlaceholder: '补充这份资产的说明...',
  apply: '应用到画布',
  videoUnavailable: '视频预览不可用',
  videoUnavailableHint: '当前视频无法直接内嵌播放，可以打开结果查看。',
  openVideo: '打开视频',
} as const;

export const ASSET_TYPE_LABELS: Readonly<Record<string, string>> = {
  text: '文本',
  image: '图片',
  video: '视频',
  audio: '音频',
};

export const ASSET_INSERT_LABELS = { view: 'asset insert', detail: 'asset detail insert' } as const;
