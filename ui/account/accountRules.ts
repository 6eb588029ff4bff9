// Local checks of the account forms and the table that turns service error codes into texts.

export type SignInMode = 'login' | 'register' | 'forgot' | 'reset';

export const MIN_PASSWORD_LENGTH = 6;
export const RESET_CODE_LENGTH = 8;

const MOBILE_NUMBER = /^1\d{10}$/;
const EMAIL_ADDRESS = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export const FORM_ERRORS = {
  account: '请输入手机号或邮箱',
  password: '密码至少 6 位',
  passwordMismatch: '两次输入的密码不一致',
  resetCode: '请输入 8 位重置码',
  newPassword: '新密码至少 6 位',
  newPasswordMismatch: '两次输入的新密码不一致',
  fallback: '操作失败',
} as const;

export const ACCOUNT_ERROR_TEXTS: Readonly<Record<string, string>> = {
  invalid_credentials: '账号或密码不正确',
  account_exists: '该账号已注册，请直接登录',
  account_must_be_phone_or_email: '请输入正确的手机号或邮箱',
  password_too_short: '密码至少 6 位',
  password_must_change: '新密码不能与原密码相同',
  invalid_current_password: '当前密码不正确',
  invalid_or_expired_reset_code: '重置码无效或已过期',
  reset_code_locked: '错误次数过多，请重新提交找回申请',
  unauthorized: '登录已失效，请重新登录',
  user_disabled: '账号已被停用，请联系管理员',
};

/** An 11-digit mobile number starting with 1, or an e-mail address; letter case and blanks around do not matter. */
export function isValidAccount(account: string): boolean {
  const normalized = account.trim().toLowerCase();
  return MOBILE_NUMBER.test(normalized) || EMAIL_ADDRESS.test(normalized);
}

/** Counted as typed, in characters (not UTF-16 units): blanks are characters of a password. */
export function isValidPassword(password: string): boolean {
  return Array.from(password).length >= MIN_PASSWORD_LENGTH;
}

export function isValidResetCode(code: string): boolean {
  return new RegExp(`^\\d{${RESET_CODE_LENGTH}}$`).test(code.trim());
}

/** What the code field keeps of the typed text: digits only, at most eight. */
export function sanitizeResetCodeInput(text: string): string {
  return text.replace(/\D/g, '').slice(0, RESET_CODE_LENGTH);
}

/** The first failing local check of a login or a registration, or "". */
export function checkCredentials(mode: SignInMode, account: string, password: string, confirmation: string): string {
  if (!isValidAccount(account)) return FORM_ERRORS.account;
  if (!isValidPassword(password)) return FORM_ERRORS.password;
  if (mode === 'register' && password !== confirmation) return FORM_ERRORS.passwordMismatch;
  return '';
}

export function checkResetCompletion(account: string, code: string, password: string, confirmation: string): string {
  if (!isValidAccount(account)) return FORM_ERRORS.account;
  if (!isValidResetCode(code)) return FORM_ERRORS.resetCode;
  if (!isValidPassword(password)) return FORM_ERRORS.newPassword;
  if (password !== confirmation) return FORM_ERRORS.newPasswordMismatch;
  return '';
}

/** The service decides whether the new password differs from the current one. */
export function checkPasswordChange(current: string, next: string, confirmation: string): string {
  if (!isValidPassword(current) || !isValidPassword(next)) return FORM_ERRORS.password;
  if (next !== confirmation) return FORM_ERRORS.newPasswordMismatch;
  return '';
}

/** The shown text of a failed account call. */
export function accountErrorText(error: unknown): string {
  const code = typeof error === 'object' && error !== null ? (error as { code?: unknown }).code : undefined;
  if (typeof code === 'string' && Object.prototype.hasOwnProperty.call(ACCOUNT_ERROR_TEXTS, code)) {
    return ACCOUNT_ERROR_TEXTS[code];
  }
  const message = error instanceof Error ? error.message : error == null ? '' : String(error);
  return message || FORM_ERRORS.fallback;
}
