// Fixed texts of the profile, the account menu and the avatar editor.

export const PROFILE_TEXTS = {
  avatarReadFailed: '头像读取失败',
  avatarUpdated: '头像已更新',
  uploadAvatar: '上传头像',
  editDisplayName: '编辑显示名称',
  noContact: '未读取到登录账号',
} as const;

export const SAVE_SETTINGS_TEXTS = {
  title: '保存设置',
  subtitle: { desktop: '硬盘、SSD、U盘与网络磁盘', browser: '浏览器自动保存与便携备份' },
  tooltip: { desktop: '设置工程保存与媒体导出目录', browser: '备份或恢复当前浏览器中的工程' },
  heading: { desktop: '完整便携工程文件夹', browser: '网页版便携工程' },
  text: {
    desktop: '保存到系统可写入的任意位置，包含内置硬盘、外置 HDD / SSD、U 盘和已挂载的 NAS。',
    browser: '画布会自动保存在当前浏览器。使用 .zelk 可把文字、连线和原始媒体一起带到另一台电脑。',
  },
  exportPortableFolder: '保存完整工程文件夹',
  importPortableFolder: '打开完整工程文件夹',
  exportCompactZelk: '保存兼容小型 .zelk',
  downloadZelk: '下载完整 .zelk',
  importZelk: '打开 .zelk',
  saveFolder: '日常自动保存目录',
  exportFolder: '媒体导出目录',
  chooseFolder: '选择目录',
  openFolder: '打开',
  browserNote: '跨设备云同步正在分阶段建设；当前请下载 .zelk 作为跨电脑备份。清理浏览器数据前务必先下载一份。',
  localStorageLabel: '应用本地持久化存储',
  defaultExportLabel: '默认导出位置',
} as const;

export const MENU_ROW_TEXTS = {
  account: '账户与安全',
  changeProjectPassword: '修改当前项目密码',
  lockProject: '当前项目加锁',
  settings: '界面设置',
  shortcuts: '使用教程',
  logs: '运行日志',
  about: '关于',
  logout: '退出登录',
} as const;

export const AVATAR_EDITOR_TEXTS = {
  title: '调整头像',
  close: '关闭',
  preview: '头像裁剪预览',
  zoom: '头像缩放',
  zoomOut: '缩小',
  zoomIn: '放大',
  hint: '拖动图片调整位置，使用滑杆缩放',
  cancel: '取消',
  confirm: '使用头像',
} as const;
