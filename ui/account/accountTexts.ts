// The account shell's fixed texts.
import { PRODUCT_TITLE } from '../foundation/product';

export const SESSION_TEXTS = {
  startUnauthorizedWithSession: '账户授权需要重新确认。当前画布和本地工程已保留；生成前请重试连接或重新登录。',
  startUnauthorizedWithoutSession: '账户验证暂时未通过。登录信息仍保留，请重试连接；需要更换账号时再使用“切换账号”。',
  startOfflineWithSession: '暂时无法连接账户服务。当前画布和本地工程已保留，恢复网络后会自动刷新账户状态。',
  startOfflineWithoutSession: '暂时无法连接账户服务。登录信息仍保留，请检查网络后重试。',
  refreshUnauthorized: '账户授权已到期。当前画布和本地工程已保存，请重新登录后继续。',
  refreshOffline: '暂时无法连接账户服务。当前画布和本地工程已保留，恢复网络后可重试连接。',
  expired: '账户验证暂时未通过。画布和登录信息仍保留，请稍后重试；刚才的任务未提交，也不会扣点。',
} as const;

export const INFO_TEXTS = {
  resetRequested: '申请已提交。请联系 ZelkAI 管理员获取 8 位一次性重置码，15 分钟内有效。',
  resetCompleted: '密码已重置，所有旧登录已失效。请用新密码登录。',
  passwordChanged: '密码已修改，所有旧登录已失效。请重新登录。',
} as const;

export const SCREEN_TEXTS = {
  startup: `正在进入 ${PRODUCT_TITLE}...`,
  connectionLostTitle: '账户连接中断',
  retry: '重试连接',
  switchAccount: '切换账号',
  recoveryTitle: '恢复账户连接',
  recoveryNote: '画布仍在后台保持打开，节点、连线、提示词和视口不会因本次验证而清空。',
  recovering: '正在恢复...',
  recoveryLogin: '登录并恢复画布',
  showRecoveryLogin: '重新登录',
  accountPlaceholder: '手机号或邮箱',
  passwordPlaceholder: '密码',
  balanceTooltip: '查看点数余额与使用记录',
  community: '社区',
  communityTooltip: '社区即将开放',
  panelTitle: '账户与安全',
  close: '关闭',
  signOut: '退出登录',
} as const;

export const SIGN_IN_TEXTS = {
  subtitle: '账号登录后进入画布',
  intro: {
    login: '请使用已注册的账号密码登录后进入画布。',
    register: '注册后可进入画布，本地编辑不消耗星辰点。',
    forgot: '提交账号后，管理员会在后台生成一次性重置码。',
    reset: '输入管理员提供的 8 位重置码并设置新密码。',
  },
  submit: {
    login: '登录并进入画布',
    register: '注册并进入画布',
    forgot: '提交找回申请',
    reset: '确认重置密码',
  },
  working: '处理中...',
  codePlaceholder: '8 位一次性重置码',
  newPasswordPlaceholder: '新密码（至少 6 位）',
  confirmPlaceholder: '再次输入密码',
  confirmNewPlaceholder: '再次输入新密码',
  backToLogin: '返回登录',
  toRegister: '没有账号，立即注册',
  toForgot: '忘记密码',
  footer: '当前支持账号密码注册登录；点数由管理员统一发放，客户端可查看余额与使用记录。',
} as const;

/** Said when no system keychain answered: the sign-in lives only until the application quits. */
export const NOT_REMEMBERED_TEXTS = {
  card: '未检测到系统钥匙串，登录不会被记住：每次启动都需要重新登录。',
  afterSignIn: '已登录。未检测到系统钥匙串，退出应用后不会记住本次登录。',
  dismiss: '知道了',
} as const;

export const PASSWORD_CHANGE_TEXTS = {
  current: '当前密码',
  next: '新密码（至少 6 位）',
  confirm: '再次输入新密码',
  note: '修改成功后，所有已登录设备会立即失效，需使用新密码重新登录。',
  submit: '修改密码',
  working: '修改中...',
} as const;

export const STAR_COLORS = {
  /** refunds and amounts of 0 and above */
  gain: '#86efac',
  /** negative amounts in the transaction list */
  loss: '#fda4af',
} as const;

export const BALANCE_TEXTS = {
  accessibleLabel: '当前星辰点 ',
} as const;

export const TRANSACTION_TEXTS = {
  heading: '点数消耗记录',
  currentBalance: '当前余额 ◎ ',
  refresh: '刷新',
  refreshing: '刷新中...',
  empty: '暂无点数记录',
  balanceAfter: ' · 余额 ',
  loadFailed: '读取点数记录失败',
  labels: { grant: '点数到账', refund: '任务退款', consume: '模型生成' } as Record<string, string>,
  otherLabel: '点数变动',
} as const;
