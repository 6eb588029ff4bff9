import { act, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createFakeShell, setShellBridge, type ShellBridge } from '../../shell';
import { DRAG_PAYLOAD_TYPE } from '../../media/drops';
import { NATIVE_DROP_EVENTS, useNativeFileDrop } from './useNativeFileDrop';
import { useWindowFileDrop, type WindowFileDropOptions } from './useWindowFileDrop';

afterEach(() => setShellBridge(null));

function dropEvent(type: string, data: Record<string, string>, files: File[] = []) {
  const event = new Event(type, { bubbles: true, cancelable: true }) as DragEvent;
  const dataTransfer = { files, items: [], getData: (key: string) => data[key] ?? '', dropEffect: 'none' };
  Object.assign(event, { dataTransfer, clientX: 40, clientY: 50 });
  return event;
}

describe('useWindowFileDrop', () => {
  function setUp(dragging: string | null = null) {
    const options: WindowFileDropOptions = {
      draggingPayloadRef: { current: dragging },
      rememberDragPointer: vi.fn(),
      markDropHandled: vi.fn(),
      onDropContent: vi.fn(),
    };
    renderHook(() => useWindowFileDrop(options));
    return options;
  }

  it.each([
    ['files only', {}, [new File(['x'], 'a.png')], null, { payload: null, payloadSource: 'files' }],
    [
      'a payload of its own',
      { [DRAG_PAYLOAD_TYPE]: '{"p":1}' },
      [],
      '{"q":2}',
      { payload: '{"p":1}', payloadSource: 'dataTransfer' },
    ],
    ['the library drag’s payload', {}, [], '{"q":2}', { payload: '{"q":2}', payloadSource: 'library-ref' }],
  ])('a drop with %s is handed on', (_name, data, files, dragging, expected) => {
    const options = setUp(dragging);
    const event = dropEvent('drop', data, files);
    act(() => void window.dispatchEvent(event));
    expect(event.defaultPrevented).toBe(true);
    expect(options.onDropContent).toHaveBeenCalledWith({ files, clientX: 40, clientY: 50, ...expected });
    expect(options.markDropHandled).toHaveBeenCalledTimes(expected.payload ? 1 : 0);
  });

  it('ignores a drop with neither files nor a payload; a drag over is a copy and is remembered', () => {
    const options = setUp();
    act(() => void window.dispatchEvent(dropEvent('drop', { 'text/plain': 'words' })));
    expect(options.onDropContent).not.toHaveBeenCalled();
    const over = dropEvent('dragover', {});
    act(() => void window.dispatchEvent(over));
    expect(over.dataTransfer!.dropEffect).toBe('copy');
    expect(options.rememberDragPointer).toHaveBeenCalledWith(40, 50);
  });
});

describe('useNativeFileDrop', () => {
  it('listens while enabled, always calls the latest handler, and stops when disabled', async () => {
    const shell = createFakeShell();
    setShellBridge(shell);
    const first = vi.fn();
    const latest = vi.fn();
    const hook = renderHook((props: { enabled: boolean; onNativeDrop: typeof first }) => useNativeFileDrop(props), {
      initialProps: { enabled: true, onNativeDrop: first },
    });
    await act(async () => undefined);
    expect(shell.listenerCount(NATIVE_DROP_EVENTS.over)).toBe(1);
    hook.rerender({ enabled: true, onNativeDrop: latest });
    const payload = { paths: ['/tmp/a.png'], position: { x: 1, y: 2 } };
    act(() => shell.emit(NATIVE_DROP_EVENTS.drop, payload));
    expect(first).not.toHaveBeenCalled();
    expect(latest).toHaveBeenCalledWith(payload);
    hook.rerender({ enabled: false, onNativeDrop: latest });
    expect(shell.listenerCount(NATIVE_DROP_EVENTS.drop)).toBe(0);
  });

  it('removes a registration that finishes after it was switched off, quietly for a stale id', async () => {
    const shell = createFakeShell();
    let finish!: () => void;
    const unlisten = vi.fn(() => {
      throw new Error('The resource id 7 is invalid.');
    });
    const slow: ShellBridge = {
      ...shell,
      listen: () => new Promise((resolve) => (finish = () => resolve(unlisten))),
    };
    setShellBridge(slow);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const hook = renderHook(() => useNativeFileDrop({ enabled: true, onNativeDrop: vi.fn() }));
    hook.unmount();
    await act(async () => finish());
    expect(unlisten).toHaveBeenCalled();
    expect(warn).not.toHaveBeenCalled();
    warn.mockRestore();
  });
});
