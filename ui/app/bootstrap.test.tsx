import { act } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createFakeShell, setShellBridge } from '../shell';
import { bootstrapApp } from './bootstrap';

function installServiceWorkerFake() {
  const unregister = vi.fn(async () => true);
  const getRegistrations = vi.fn(async () => [{ unregister }, { unregister }]);
  const deleteCache = vi.fn(async () => true);
  Object.defineProperty(navigator, 'serviceWorker', { value: { getRegistrations }, configurable: true });
  Object.defineProperty(globalThis, 'caches', {
    value: { keys: async () => ['v1'], delete: deleteCache },
    configurable: true,
  });
  return { unregister, getRegistrations, deleteCache };
}

beforeEach(() => {
  localStorage.clear();
  document.body.innerHTML = '<div id="root"><p>static</p></div>';
});
afterEach(() => {
  act(() => window.__ZELK_APP_ROOT__?.unmount());
  window.__ZELK_APP_ROOT__ = undefined;
  setShellBridge(null);
  vi.restoreAllMocks();
  Reflect.deleteProperty(navigator, 'serviceWorker');
  Reflect.deleteProperty(globalThis, 'caches');
});

const mount = (services: Parameters<typeof bootstrapApp>[0]) => act(() => bootstrapApp(services));

describe('bootstrapApp', () => {
  it('mounts one tree even when run twice', async () => {
    await mount({ content: <span data-testid="tree">one</span> });
    await mount({ content: <span data-testid="tree">two</span> });
    const trees = document.querySelectorAll('[data-testid="tree"]');
    expect([...trees].map((node) => node.textContent)).toEqual(['two']);
    expect(document.body.textContent).not.toContain('static');
  });

  it('clears service workers and caches in a browser page, and goes on when that fails', async () => {
    const fake = installServiceWorkerFake();
    await mount({ content: <span>x</span> });
    expect(fake.unregister).toHaveBeenCalledTimes(2);
    expect(fake.deleteCache).toHaveBeenCalledWith('v1');

    fake.getRegistrations.mockRejectedValueOnce(new Error('denied'));
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await mount({ content: <span data-testid="after">x</span> });
    expect(warn).toHaveBeenCalledWith('Failed to clear stale development caches:', expect.any(Error));
    expect(document.querySelector('[data-testid="after"]')).not.toBeNull();
  });

  it('touches no service worker or cache in the desktop shell, and mounts after a failed file storage', async () => {
    const fake = installServiceWorkerFake();
    const shell = createFakeShell();
    shell.handle('get_cloud_session_token', () => '');
    setShellBridge(shell);
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    const order: string[] = [];
    await mount({
      initFileStorage: async () => {
        order.push(`storage:${shell.calls.map((call) => call.command).join()}`);
        throw new Error('save folder gone');
      },
      content: <span data-testid="mounted">x</span>,
    });
    expect(fake.getRegistrations).not.toHaveBeenCalled();
    expect(order).toEqual(['storage:get_cloud_session_token']);
    expect(consoleError).toHaveBeenCalledWith('File storage initialization failed:', expect.any(Error));
    expect(document.querySelector('[data-testid="mounted"]')).not.toBeNull();
  });

  it.each([
    ['the desktop shell', true],
    ['a browser page', false],
  ])('in %s, says when the content is in the document, once', async (_, desktop) => {
    if (desktop) {
      const shell = createFakeShell();
      shell.handle('get_cloud_session_token', () => '');
      setShellBridge(shell);
    }
    const seen: boolean[] = [];
    const onContentShown = () => seen.push(document.querySelector('[data-testid="mounted"]') !== null);
    await mount({
      placeholder: <span data-testid="placeholder">starting</span>,
      content: <span data-testid="mounted">x</span>,
      onContentShown,
    });
    expect(seen).toEqual([true]);
  });

  it('asks for the file storage in the same turn as the session token', async () => {
    const shell = createFakeShell();
    shell.handle('get_cloud_session_token', () => '');
    setShellBridge(shell);
    const initFileStorage = vi.fn(async () => {});
    let askedInTurn: string[] = [];
    await act(async () => {
      const started = bootstrapApp({ initFileStorage, content: <span>x</span> });
      askedInTurn = [...shell.calls.map((call) => call.command), ...initFileStorage.mock.calls.map(() => 'storage')];
      await started;
    });
    expect(askedInTurn).toEqual(['get_cloud_session_token', 'storage']);
  });

  it('paints the start-up screen before the keychain answers, and mounts the tree once it has', async () => {
    const shell = createFakeShell();
    let answer: (token: string) => void = () => {};
    shell.handle('get_cloud_session_token', () => new Promise<string>((resolve) => (answer = resolve)));
    setShellBridge(shell);
    let started: Promise<void> = Promise.resolve();
    await act(async () => {
      started = bootstrapApp({
        placeholder: <span data-testid="placeholder">starting</span>,
        content: <span data-testid="mounted">x</span>,
      });
    });
    expect(document.querySelector('[data-testid="placeholder"]')).not.toBeNull();
    expect(document.querySelector('[data-testid="mounted"]')).toBeNull();
    await act(async () => {
      answer('');
      await started;
    });
    expect(document.querySelector('[data-testid="placeholder"]')).toBeNull();
    expect(document.querySelector('[data-testid="mounted"]')).not.toBeNull();
  });
});
