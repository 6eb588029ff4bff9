import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { RuntimeLogsModal, type RuntimeLogsModalProps } from './RuntimeLogsModal';
import type { AppLogEntry } from './runtimeLog';
import { TEST_IDS } from './testIds';

afterEach(cleanup);

const entries: AppLogEntry[] = [
  {
    id: 'log_2',
    timestamp: Date.UTC(2025, 2, 4, 5, 6, 7),
    level: 'error',
    category: 'runtime',
    message: 'it broke',
    details: 'TypeError: x\n  at y',
  },
  { id: 'log_1', timestamp: Date.UTC(2025, 2, 4, 5, 6, 0), level: 'info', category: 'project-save', message: 'saved' },
];

function renderModal(overrides: Partial<RuntimeLogsModalProps> = {}) {
  const props: RuntimeLogsModalProps = {
    isLight: false,
    appLogs: entries,
    latestError: entries[0],
    onClose: vi.fn(),
    onCopyLogs: vi.fn(),
    onExportDiagnostics: vi.fn(),
    onClearLogs: vi.fn(),
    ...overrides,
  };
  render(<RuntimeLogsModal {...props} />);
  return props;
}

describe('RuntimeLogsModal', () => {
  it('shows the empty texts for an empty log', () => {
    renderModal({ appLogs: [], latestError: null });
    expect(screen.getByText('暂无日志记录')).toBeTruthy();
    expect(screen.getByText('运行时日志会显示在这里。')).toBeTruthy();
  });

  it('draws one card per entry in the given order and wires every action', () => {
    const props = renderModal();
    expect(screen.getByText('2 条日志，最近错误：it broke')).toBeTruthy();
    const cards = screen.getAllByTestId(TEST_IDS.runtimeLogEntry);
    expect(cards.map((card) => card.getAttribute('data-log-level'))).toEqual(['error', 'info']);
    expect(cards[0].textContent).toContain('runtime');
    expect(cards[0].querySelector('pre')!.textContent).toBe('TypeError: x\n  at y');
    expect(cards[1].querySelector('pre')).toBeNull();

    fireEvent.click(screen.getByText('复制日志'));
    fireEvent.click(screen.getByText('导出诊断'));
    fireEvent.click(screen.getByText('清空'));
    fireEvent.click(screen.getByTestId(TEST_IDS.runtimeLogsModal));
    expect(
      [props.onCopyLogs, props.onExportDiagnostics, props.onClearLogs].map((fn) => vi.mocked(fn).mock.calls.length),
    ).toEqual([1, 1, 1]);
    expect(props.onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByTestId(TEST_IDS.runtimeLogsBackdrop));
    fireEvent.click(screen.getByLabelText('关闭'));
    expect(props.onClose).toHaveBeenCalledTimes(2);
  });

  it('says "无" when there is no error', () => {
    renderModal({ latestError: null });
    expect(screen.getByText('2 条日志，最近错误：无')).toBeTruthy();
  });
});
