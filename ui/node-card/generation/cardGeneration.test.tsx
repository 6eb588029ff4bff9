import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createMediaTask, flagMediaTaskAttention, markMediaTaskSubmitted } from '../../ai/mediaTask';
import { resetMediaTaskOwners } from '../../ai/mediaTaskOwners';
import type { CanvasNode } from '../../canvas/model';
import { LanguageProvider } from '../../foundation/language';
import { TEST_IDS } from '../../foundation/testIds';
import { NodeCard } from '../NodeCard';
import { cardProps } from '../testing/cardProps';

// The card asks for routes and quotes; these tests stay offline.
beforeEach(() => {
  resetMediaTaskOwners();
  vi.stubGlobal(
    'fetch',
    vi.fn(async () => Promise.reject(new TypeError('offline'))),
  );
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const renderCard = (node: CanvasNode, overrides: Parameters<typeof cardProps>[1] = {}) => {
  const props = cardProps(node, overrides);
  render(
    <LanguageProvider>
      <NodeCard {...props} />
    </LanguageProvider>,
  );
  return props;
};

describe('the generation on a card', () => {
  it('drops the reasoning block of a finished text answer', () => {
    const props = renderCard({
      id: 't',
      type: 'text',
      x: 0,
      y: 0,
      generationStatus: 'success',
      content: '<think>先想一想</think>\n答案',
    });
    expect(props.onContentChange).toHaveBeenCalledWith('答案');
  });

  it('shows a job waiting for the user, and continuing asks for the same task again', () => {
    const submitted = markMediaTaskSubmitted(createMediaTask('video', 'm'), 'task-0001');
    const task = flagMediaTaskAttention(submitted, '视频任务仍在服务端处理中');
    const props = renderCard({
      id: 'v',
      type: 'video',
      x: 0,
      y: 0,
      generationStatus: 'attention',
      generationError: '视频任务仍在服务端处理中',
      mediaTask: task,
    });
    const overlay = screen.getByTestId(TEST_IDS.canvasNodeGenerationOverlay);
    expect(overlay.textContent).toContain('任务等待确认');
    fireEvent.click(screen.getByTestId(TEST_IDS.canvasNodeContinueChecking));
    expect(props.onUpdateNode).toHaveBeenCalledWith(
      'v',
      expect.objectContaining({
        generationStatus: 'processing',
        generationError: undefined,
        mediaTask: expect.objectContaining({ phase: 'processing', taskId: 'task-0001' }),
      }),
    );
  });

  it('shows a failure with its text and no status badge', () => {
    renderCard({ id: 'i', type: 'image', x: 0, y: 0, generationStatus: 'failed', generationError: '余额不足' });
    const overlay = screen.getByTestId(TEST_IDS.canvasNodeGenerationOverlay);
    expect(overlay.dataset.overlayKind).toBe('failed');
    expect(overlay.textContent).toContain('余额不足');
  });
});
