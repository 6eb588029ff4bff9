// The fixed content of the help dialogs: the save guide in its desktop and browser wording and the
// shortcut rows. "Cmd" is Ctrl on this platform, so the key caps say so. No React here.
import type { DictionaryKey } from '../../foundation/dictionaries';

export const SAVE_TAB_LABEL = '保存工程';
export const SHORTCUT_NOTE = '以下是键盘与手势提示，用于说明真实按键，不是可点击控件。';

export interface SaveGuideText {
  title: string;
  subtitle: string;
  steps: ReadonlyArray<{ title: string; detail: string }>;
  notice: string;
}

export const SAVE_GUIDE: Record<'desktop' | 'browser', SaveGuideText> = {
  desktop: {
    title: '把整个创作现场装进行李箱',
    subtitle: '完整工程文件夹适合大型视频和长期项目；复制整个文件夹即可随身携带。',
    steps: [
      { title: '选择保存位置', detail: '内置硬盘、外置 HDD / SSD、U 盘或已挂载 NAS 都可以。' },
      { title: '保存完整工程文件夹', detail: '生成 .zelkproject 文件夹，画布与原始媒体一起保存。' },
      { title: '换电脑校验后打开', detail: '素材大小和 SHA-256 会先校验，损坏文件不会假装成功。' },
    ],
    notice: '小提醒：移动硬盘或网络磁盘断开前，先等“工程文件夹已保存”提示出现，再安全弹出设备。',
  },
  browser: {
    title: '给浏览器里的画布系上安全带',
    subtitle: '自动保存负责日常恢复，.zelk 负责跨电脑搬家。两者配合才是一份完整备份。',
    steps: [
      { title: '浏览器自动保存', detail: '日常编辑自动写入当前浏览器，不需要反复点保存。' },
      { title: '下载完整 .zelk', detail: '媒体以原始二进制写入，不再转换成膨胀的 Base64 大文本。' },
      { title: '另一台电脑打开', detail: '选择 .zelk 后会建立新项目，并把图片、视频和音频恢复到浏览器。' },
    ],
    notice: '小提醒：跨设备云同步尚未开放。清理浏览器数据、换浏览器或重装系统前，必须先下载 .zelk。',
  },
};

/** The command key as this platform names it. */
export const COMMAND_KEY = 'Ctrl';

/** The shortcut dialog's tabs: the save guide and the shortcut list. */
export type ShortcutTab = 'save' | 'shortcuts';

export type ShortcutKey = { cap: string } | { hint: string };

export interface ShortcutRowData {
  label: DictionaryKey | { literal: string };
  keys: readonly ShortcutKey[];
}

export interface ShortcutSection {
  title: DictionaryKey;
  rows: readonly ShortcutRowData[];
}

const cap = (value: string): ShortcutKey => ({ cap: value });
const hint = (value: string): ShortcutKey => ({ hint: value });
const command = cap(COMMAND_KEY);

export const SHORTCUT_COLUMNS: readonly (readonly ShortcutSection[])[] = [
  [
    {
      title: 'basics',
      rows: [
        { label: 'delete', keys: [cap('⌫')] },
        { label: 'undo', keys: [command, cap('Z')] },
        { label: 'redo', keys: [cap('⇧'), command, cap('Z')] },
        { label: 'copy', keys: [command, cap('C')] },
        { label: 'paste', keys: [command, cap('V')] },
        { label: 'multiSelect', keys: [cap('⇧'), hint('＋ 单击节点')] },
        { label: 'groupUngroup', keys: [command, cap('G')] },
      ],
    },
    {
      title: 'moveCanvas',
      rows: [
        { label: 'keyboard', keys: [cap('Space'), hint('＋ 拖动画布')] },
        { label: 'trackpad', keys: [hint('双指滑动')] },
      ],
    },
  ],
  [
    {
      title: 'zoom',
      rows: [
        { label: 'zoomIn', keys: [command, cap('+')] },
        { label: 'zoomOut', keys: [command, cap('-')] },
        { label: 'resetZoomLabel', keys: [command, cap('0')] },
        { label: 'keyboard', keys: [command, hint('＋ 滚轮')] },
        { label: 'trackpad', keys: [hint('双指捏合')] },
      ],
    },
    {
      title: 'others',
      rows: [
        { label: 'openCloseAgent', keys: [command, cap('J')] },
        { label: 'focusEdit', keys: [command, cap('I')] },
        { label: { literal: '进入 / 退出 Note' }, keys: [cap('N')] },
        { label: { literal: '节点星级 / 清除' }, keys: [cap('1–5'), cap('0')] },
      ],
    },
  ],
];

/** The changelog's first heading: the running version in the dictionary's template. */
export const versionHeading = (template: string, version: string) => template.replace('{version}', version);

/** The help dialogs' widths from `round(760 × scale)` (456 when absent). */
export function helpDialogWidths(modalWidth: number | undefined) {
  const width = typeof modalWidth === 'number' && Number.isFinite(modalWidth) ? modalWidth : 456;
  return {
    shortcut: Math.min(Math.max(width, 620), 860),
    changelog: Math.min(Math.max(width, 420), 760),
  };
}
