import { Blob as NodeBlob } from 'node:buffer';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { resetCloudTokenForTests } from '../cloudToken';
import { getStorageNamespace } from '../storage';
import { installFakeCloudFetch, jsonAnswer, type FakeCloudFetch } from './fakeCloudFetch';
import {
  changePassword,
  clearCloudCredentials,
  createDevSession,
  fetchCurrentAccount,
  fetchStarTransactions,
  loginAccount,
  readCachedAccountSession,
  uploadCloudAsset,
} from '.';

const TOKEN_KEY = 'zelk_ai_studio_cloud_token';
const CACHE_KEY = 'zelk_ai_studio_cached_account_session';
const SESSION = { token: 'tok-1', user: { id: 'u7', account: 'Me@Example.com' }, starBalance: 30 };

let cloud: FakeCloudFetch;
beforeEach(() => {
  localStorage.clear();
  resetCloudTokenForTests();
  cloud = installFakeCloudFetch();
});
afterEach(() => cloud.restore());

describe('stored session', () => {
  it('stores the token apart from the cache, switches the namespace, and clears all three', async () => {
    cloud.on('POST /api/auth/login', () => jsonAnswer(200, { ...SESSION, starBalance: undefined }));
    await loginAccount('Me@Example.com', 'secret1');
    const request = cloud.requests[0];
    expect(await request.json()).toEqual({ account: 'Me@Example.com', password: 'secret1' });
    expect(request.headers.get('content-type')).toBe('application/json');
    expect(localStorage.getItem(TOKEN_KEY)).toBe('tok-1');
    expect(JSON.parse(localStorage.getItem(CACHE_KEY)!)).toEqual({ ok: true, user: SESSION.user, starBalance: 0 });
    expect(getStorageNamespace()).toBe('zelk_ai_studio_account_u7');
    expect(readCachedAccountSession()).toEqual({ ok: true, user: SESSION.user, starBalance: 0 });
    clearCloudCredentials();
    expect([localStorage.getItem(TOKEN_KEY), localStorage.getItem(CACHE_KEY), getStorageNamespace()]).toEqual([
      null,
      null,
      'zelk_ai_studio',
    ]);
  });

  it.each([
    ['no token', null, JSON.stringify({ user: { id: 'u', account: 'a' } })],
    ['broken cache', 't', '{'],
    ['cache without account', 't', JSON.stringify({ user: { id: 'u' } })],
  ])('reads no cached session with %s', (_name, token, cache) => {
    if (token) localStorage.setItem(TOKEN_KEY, token);
    localStorage.setItem(CACHE_KEY, cache);
    expect(readCachedAccountSession()).toBeNull();
  });

  it('clears the local credentials after a password change, not after a refused one', async () => {
    localStorage.setItem(TOKEN_KEY, 'tok');
    cloud.on(
      'POST /api/auth/password/change',
      () => jsonAnswer(400, { error: 'password_must_change' }),
      () => jsonAnswer(200, { ok: true }),
    );
    await expect(changePassword('secret1', 'secret1')).rejects.toMatchObject({ code: 'password_must_change' });
    expect(localStorage.getItem(TOKEN_KEY)).toBe('tok');
    await changePassword('secret1', 'secret2');
    expect(localStorage.getItem(TOKEN_KEY)).toBeNull();
  });
});

describe('account calls', () => {
  it('shares one /api/auth/me request between concurrent callers and asks nothing without a token', async () => {
    expect(await fetchCurrentAccount()).toBeNull();
    expect(cloud.requests).toHaveLength(0);
    localStorage.setItem(TOKEN_KEY, 'tok');
    cloud.on('GET /api/auth/me', () => jsonAnswer(200, { user: SESSION.user, starBalance: 3 }));
    const [first, second] = await Promise.all([fetchCurrentAccount(), fetchCurrentAccount()]);
    expect(first).toBe(second);
    expect(cloud.requests).toHaveLength(1);
    await fetchCurrentAccount();
    expect(cloud.requests).toHaveLength(2);
    expect(localStorage.getItem(TOKEN_KEY)).toBe('tok');
  });

  it.each([
    [0, '1'],
    [500, '200'],
    [12.9, '12'],
    [undefined, '100'],
  ])('fetchStarTransactions(%s) asks for limit=%s', async (limit, expected) => {
    cloud.on('GET /api/stars/transactions', () => jsonAnswer(200, {}));
    expect(await fetchStarTransactions(limit)).toEqual([]);
    expect(new URL(cloud.requests[0].url).searchParams.get('limit')).toBe(expected);
  });

  it('never asks for a development session in this build', async () => {
    expect(await createDevSession()).toBeNull();
    expect(cloud.requests).toHaveLength(0);
  });

  it('uploads the raw file with its type and the encoded name', async () => {
    cloud.on('POST /api/beta/assets', () => jsonAnswer(200, { url: 'https://cloud.test/a.png' }));
    // the fetch of the test runner reads only its own Blob
    const file = new NodeBlob([new Uint8Array([1, 2, 3])]) as unknown as Blob;
    expect(await uploadCloudAsset('p-1', file, '图 1.png')).toEqual({ url: 'https://cloud.test/a.png' });
    const request = cloud.requests[0];
    expect(request.headers.get('content-type')).toBe('application/octet-stream');
    expect(request.headers.get('x-zelk-project-id')).toBe('p-1');
    expect(request.headers.get('x-zelk-file-name')).toBe(encodeURIComponent('图 1.png'));
    expect(new Uint8Array(await request.arrayBuffer())).toEqual(new Uint8Array([1, 2, 3]));
  });
});
