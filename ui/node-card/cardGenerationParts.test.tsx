import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CanvasNode } from '../canvas/model';
import { LanguageProvider } from '../foundation/language';
import { TEST_IDS } from '../foundation/testIds';
import { NodeCard } from './NodeCard';
import { useGenerationPlan } from './plan/useGenerationPlan';
import { cardProps } from './testing/cardProps';

vi.mock('./plan/useGenerationPlan', async (importOriginal) => {
  const actual = await importOriginal<typeof import('./plan/useGenerationPlan')>();
  return { ...actual, useGenerationPlan: vi.fn(actual.useGenerationPlan) };
});

beforeEach(() => {
  vi.mocked(useGenerationPlan).mockClear();
  vi.stubGlobal(
    'fetch',
    vi.fn(async () => Promise.reject(new TypeError('offline'))),
  );
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const picture = 'asset://localhost/%2Ftmp%2Ffox.png';
const card = (node: Partial<CanvasNode>): CanvasNode => ({ id: 'n1', type: 'image', x: 0, y: 0, ...node });
const renderCard = (node: CanvasNode, selection = {}) =>
  render(
    <LanguageProvider>
      <NodeCard {...cardProps(node, selection)} />
    </LanguageProvider>,
  );

describe('the plan and generation parts of a card', () => {
  it.each([
    ['an idle picture', false, card({ content: picture })],
    ['an idle text', false, card({ type: 'text', content: 'hi' })],
    ['a finished picture', false, card({ content: picture, generationStatus: 'success' })],
    ['a picture with a job running', true, card({ content: picture, generationStatus: 'pending' })],
    ['a picture whose job failed', true, card({ content: picture, generationStatus: 'failed', generationError: 'x' })],
    ['a text still holding a reasoning block', true, card({ type: 'text', content: '<think>a</think>b' })],
    ['a video, whose plan keeps its frames', true, card({ type: 'video', content: '' })],
    ['an audio node, whose plan keeps its tracks', true, card({ type: 'audio', content: '' })],
  ])('%s at rest: built %s', (_name, built, node) => {
    renderCard(node);
    expect(vi.mocked(useGenerationPlan).mock.calls.length > 0).toBe(built);
  });

  it('are built when the card opens its prompt bar', () => {
    renderCard(card({ content: picture }), { isSelected: true, selectedCount: 1 });
    expect(useGenerationPlan).not.toHaveBeenCalled();
    fireEvent.click(screen.getByTestId(TEST_IDS.canvasNode));
    expect(useGenerationPlan).toHaveBeenCalled();
    expect(screen.getByTestId(TEST_IDS.canvasNodePromptBar)).toBeTruthy();
  });
});
