// @vitest-environment jsdom
// One pointer move of a pen stroke in the workbench, from the event to the committed redraw of the
// live layer, with 10 and with 500 finished strokes on the layer. Finished strokes keep their
// identity while a stroke is drawn, so their memoised paths are not redrawn: the cost should barely
// grow with their number.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createElement, useRef } from 'react';
import { it } from 'vitest';
import type { CanvasNode } from '../ui/canvas/model';
import type { MediaDrawStroke } from '../ui/canvas/records/drawing';
import { useWorkbenchLayers } from '../ui/media-views/useWorkbenchLayers';
import { LayerLiveView } from '../ui/media-views/WorkbenchLayerPanels';

const MOVES = 200;
const WARM_UP = 20;
const SURFACE = { width: 800, height: 600 };

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

function finishedStrokes(count: number): MediaDrawStroke[] {
  return Array.from({ length: count }, (_, index) => ({
    id: `media_stroke_${index}_aaaaa`,
    kind: 'freehand',
    points: Array.from({ length: 40 }, (_, point) => ({
      x: (index * 7 + point * 13) % 800,
      y: (index * 11 + point) % 600,
    })),
    color: '#ff0000',
    size: 3,
    opacity: 1,
  }));
}

let controls: ReturnType<typeof useWorkbenchLayers> | null = null;

function Workbench({ node }: { node: CanvasNode }) {
  const imgContainerRef = useRef<HTMLDivElement>(null);
  const layers = useWorkbenchLayers({
    node,
    isOpen: true,
    naturalSize: null,
    imgContainerRef,
    onUpdateNode: () => undefined,
    showToast: () => undefined,
    startResultGuard: () => () => true,
    resetView: () => undefined,
  });
  controls = layers;
  const { drawing } = layers;
  return createElement(
    'div',
    {
      ref: imgContainerRef,
      'data-testid': 'surface',
      style: { width: SURFACE.width, height: SURFACE.height },
      onPointerDown: drawing.handleMediaDrawPointerDown,
      onPointerMove: drawing.handleMediaDrawPointerMove,
      onPointerUp: drawing.handleMediaDrawPointerUp,
    },
    createElement(LayerLiveView, {
      layers: layers.layers,
      order: layers.workbenchLayerOrder,
      activeLayerId: layers.activeLayerId,
      isDrawMode: drawing.isDrawMode,
      strokes: drawing.mediaDrawStrokes,
      surface: SURFACE,
      selectedId: drawing.mediaSelectedStrokeId,
      selectedIds: drawing.mediaSelectedStrokeIds,
      selectionRect: drawing.mediaSelectionRect,
    }),
  );
}

async function measureMoves(count: number): Promise<number> {
  render(createElement(Workbench, { node: { id: 'n', type: 'image', x: 0, y: 0 } }));
  await act(() => controls!.setDrawMode(true));
  act(() => controls!.drawing.updateMediaDrawStrokes(finishedStrokes(count)));
  const surface = screen.getByTestId('surface');
  act(() => void fireEvent.pointerDown(surface, { button: 0, buttons: 1, pointerId: 1, clientX: 10, clientY: 10 }));
  const times: number[] = [];
  for (let move = 0; move < WARM_UP + MOVES; move += 1) {
    const started = performance.now();
    act(() => {
      fireEvent.pointerMove(surface, { buttons: 1, pointerId: 1, clientX: 10 + move * 3, clientY: 10 + (move % 50) });
    });
    if (move >= WARM_UP) times.push(performance.now() - started);
  }
  cleanup();
  controls = null;
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)]!;
}

it('pointer move while drawing with 10 and 500 strokes on the layer', async () => {
  const small = await measureMoves(10);
  const large = await measureMoves(500);
  console.log(
    `workbench drawing: 10 strokes ${small.toFixed(3)} ms, 500 strokes ${large.toFixed(3)} ms per move ` +
      `(median of ${MOVES}), ratio ${(large / small).toFixed(2)}`,
  );
});
