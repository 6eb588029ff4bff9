import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { listAppLogs, resetAppLogsKeyForTests } from '../foundation/runtimeLog';
import { TEST_IDS } from '../foundation/testIds';
import { RootErrorBoundary } from './RootErrorBoundary';

function raiseWindowError(error: unknown, message = '') {
  act(() => {
    window.dispatchEvent(new ErrorEvent('error', { error, message, filename: 'app.js', lineno: 3, colno: 9 }));
  });
}

function rejectUnhandled(reason: unknown) {
  act(() => {
    const event = new Event('unhandledrejection') as PromiseRejectionEvent;
    Object.defineProperty(event, 'reason', { value: reason });
    window.dispatchEvent(event);
  });
}

beforeEach(() => {
  localStorage.clear();
  resetAppLogsKeyForTests();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const notice = () => screen.queryByTestId(TEST_IDS.runtimeNotice);

describe('runtime notices', () => {
  it('shows a card for a window error, logs it, and the newer error replaces the text', () => {
    render(<RootErrorBoundary>content</RootErrorBoundary>);
    raiseWindowError(new Error('first failure'));
    raiseWindowError(new Error('second failure'));
    expect(screen.getAllByTestId(TEST_IDS.runtimeNotice)).toHaveLength(1);
    expect(notice()!.textContent).toContain('second failure');
    expect(notice()!.textContent).toContain('运行时错误');
    expect(screen.getByText('content')).toBeTruthy();
    const entry = listAppLogs().find((log) => log.category === 'runtime')!;
    expect(entry.message).toBe('Unhandled window error');
    expect(JSON.parse(entry.details!)).toEqual({ message: 'second failure', filename: 'app.js', lineno: 3, colno: 9 });
    fireEvent.click(screen.getByText('知道了'));
    expect(notice()).toBeNull();
  });

  it('logs "Script error." without a card', () => {
    render(<RootErrorBoundary>content</RootErrorBoundary>);
    raiseWindowError(null, 'Script error.');
    expect(notice()).toBeNull();
    expect(listAppLogs().some((log) => log.message === 'Unhandled window error')).toBe(true);
  });

  it('shows the JSON text of an object rejection', () => {
    render(<RootErrorBoundary>content</RootErrorBoundary>);
    rejectUnhandled({ code: 'E_FAIL', status: 500 });
    expect(notice()!.textContent).toContain('{"code":"E_FAIL","status":500}');
    const entry = listAppLogs().find((log) => log.message === 'Unhandled promise rejection')!;
    expect(JSON.parse(entry.details!)).toEqual({
      message: '{"code":"E_FAIL","status":500}',
      reason: '{"code":"E_FAIL","status":500}',
    });
  });

  it('stops listening when unmounted', () => {
    const { unmount } = render(<RootErrorBoundary>content</RootErrorBoundary>);
    unmount();
    raiseWindowError(null, 'after unmount');
    expect(listAppLogs()).toEqual([]);
  });
});

describe('render failures', () => {
  function Thrower({ failures, message }: { failures: { left: number }; message: string }) {
    if (failures.left > 0) {
      failures.left -= 1;
      throw new Error(message);
    }
    return <span>child rendered</span>;
  }

  it('shows the fatal screen for a render failure, and window errors no longer raise notices', () => {
    render(
      <RootErrorBoundary>
        <Thrower failures={{ left: 99 }} message="cannot read x" />
      </RootErrorBoundary>,
    );
    expect(screen.getByTestId(TEST_IDS.fatalScreen).textContent).toContain('cannot read x');
    expect(screen.getByText('应用遇到运行错误')).toBeTruthy();
    expect(screen.getByText('重新加载')).toBeTruthy();
    raiseWindowError(new Error('later'));
    expect(notice()).toBeNull();
    expect(console.error).toHaveBeenCalledWith('Root render failed:', expect.any(Error), expect.any(String));
  });

  it('keeps rendering the children after a single DOM-removal failure', () => {
    render(
      <RootErrorBoundary>
        <Thrower failures={{ left: 1 }} message="The node to be removed is not a child of this node." />
      </RootErrorBoundary>,
    );
    expect(screen.getByText('child rendered')).toBeTruthy();
    expect(screen.queryByTestId(TEST_IDS.fatalScreen)).toBeNull();
  });

  it('shows the fatal screen when the same DOM-removal failure repeats instead of going blank', () => {
    const message = "Failed to execute 'removeChild' on 'Node'";
    render(
      <RootErrorBoundary>
        <Thrower failures={{ left: 99 }} message={message} />
      </RootErrorBoundary>,
    );
    expect(screen.getByTestId(TEST_IDS.fatalScreen).textContent).toContain(message);
  });
});
