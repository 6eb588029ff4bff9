import { describe, expect, it } from 'vitest';
import { CloudApiError } from '../foundation/cloud';
import {
  accountErrorText,
  checkCredentials,
  checkPasswordChange,
  checkResetCompletion,
  isValidAccount,
  sanitizeResetCodeInput,
} from './accountRules';

describe('account rules', () => {
  it.each([
    ['  13800138000  ', true],
    ['Me@Example.COM', true],
    ['12345', false],
    ['23800138000', false],
    ['138001380001', false],
    ['me@example', false],
    ['me @example.com', false],
    ['', false],
  ])('account %j valid: %s', (account, valid) => {
    expect(isValidAccount(account)).toBe(valid);
  });

  it.each([
    ['login', 'me', 'secret1', '', '请输入手机号或邮箱'],
    ['register', 'a@b.co', '12345', '12345', '密码至少 6 位'],
    ['register', 'a@b.co', 'secret1', 'secret2', '两次输入的密码不一致'],
    ['login', 'a@b.co', 'secret1', 'other', ''],
    ['login', 'a@b.co', '      ', '', ''],
    ['login', 'a@b.co', '😀😀😀', '', '密码至少 6 位'],
  ] as const)('credentials in %s (%s, %s, %s) → %j', (mode, account, password, confirmation, error) => {
    expect(checkCredentials(mode, account, password, confirmation)).toBe(error);
  });

  it.each([
    ['bad', '12345678', 'secret1', 'secret1', '请输入手机号或邮箱'],
    ['a@b.co', '1234567', 'secret1', 'secret1', '请输入 8 位重置码'],
    ['a@b.co', '123456789', 'secret1', 'secret1', '请输入 8 位重置码'],
    ['a@b.co', ' 12345678 ', 'short', 'short', '新密码至少 6 位'],
    ['a@b.co', '12345678', 'secret1', 'secret2', '两次输入的新密码不一致'],
    ['a@b.co', '12345678', 'secret1', 'secret1', ''],
  ])('reset (%s, %s, %s, %s) → %j', (account, code, password, confirmation, error) => {
    expect(checkResetCompletion(account, code, password, confirmation)).toBe(error);
  });

  it.each([
    ['short', 'secret2', 'secret2', '密码至少 6 位'],
    ['secret1', 'short', 'short', '密码至少 6 位'],
    ['secret1', 'secret2', 'secret3', '两次输入的新密码不一致'],
    ['secret1', 'secret1', 'secret1', ''],
  ])('password change (%s, %s, %s) → %j', (current, next, confirmation, error) => {
    expect(checkPasswordChange(current, next, confirmation)).toBe(error);
  });

  it('keeps only the digits of the code, at most eight', () => {
    expect(sanitizeResetCodeInput('12ab-34 5678 90')).toBe('12345678');
  });

  it.each([
    [new CloudApiError({ status: 401, code: 'invalid_credentials', message: 'x' }), '账号或密码不正确'],
    [new CloudApiError({ status: 403, code: 'user_disabled', message: 'x' }), '账号已被停用，请联系管理员'],
    [new CloudApiError({ status: 500, code: 'odd_code', message: '登录失败：500 .' }), '登录失败：500 .'],
    [new TypeError('Failed to fetch'), 'Failed to fetch'],
    ['plain text', 'plain text'],
    [new Error(''), '操作失败'],
    [{ code: 'toString' }, '[object Object]'],
  ])('error text of %o', (error, text) => {
    expect(accountErrorText(error)).toBe(text);
  });
});
