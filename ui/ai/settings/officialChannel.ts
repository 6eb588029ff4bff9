// Texts and captions of the official-route block. Routes are shown by position only: their names
// and providers come from the service and are never put in front of the user.

export const OFFICIAL_CHANNEL_TEXTS = {
  title: '官方通道',
  subtitle: '由 ZelkAI 自动维护',
  refresh: '刷新官方通道状态',
  ownRelayNote: '当前模型使用你在本机配置的自有通道，不消耗星辰点。',
  loading: '正在读取通道状态',
  notOpened: '当前模型暂未开放官方通道。',
  loadFailed: '官方通道状态读取失败，请稍后重试。',
  noSelectableRoute: '当前操作暂未开放官方通道，请切换模型或联系管理员。',
  available: '可用',
  unavailable: '未开放',
  defaultBadge: '默认',
  maintained: '具体服务来源与运行状态由管理员统一维护',
  pinFailed: '通道切换失败，请稍后重试。',
  loadWarning: 'Failed to load official channels:',
  pinWarning: 'Failed to save official channel preference:',
} as const;

const CHINESE_NUMERALS = ['一', '二', '三', '四', '五', '六', '七', '八', '九', '十'];

/** The caption of the route at `position` (from 1): 线路一 … 线路十, then 线路11 and on. */
export function officialRouteLabel(position: number): string {
  return `线路${CHINESE_NUMERALS[position - 1] ?? String(position)}`;
}

const NOT_OPENED = /404|not_found|not found/i;

export function isRoutesNotOpened(message: string): boolean {
  return NOT_OPENED.test(message);
}
