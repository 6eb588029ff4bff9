import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { useEffect, useRef } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { CanvasNode } from '../canvas/model';
import { BASE_ENTRY, LAYER_TEXTS } from './mediaLayers';
import { useWorkbenchLayers, type WorkbenchLayers, type WorkbenchLayersOptions } from './useWorkbenchLayers';
import type { DoodleLayer, MediaDrawStroke } from '../canvas/records/drawing';

// jsdom has no canvas: the picture is a stand-in, everything else is real
vi.mock('./mediaLayers', async (original) => ({
  ...(await original<typeof import('./mediaLayers')>()),
  renderLayerPicture: vi.fn(async () => 'data:image/png;base64,RENDERED'),
}));

const SURFACE = { width: 400, height: 300 };
const drawnStroke: MediaDrawStroke = {
  id: 'media_stroke_1_aaaaa',
  kind: 'freehand',
  points: [
    { x: 10, y: 10 },
    { x: 50, y: 40 },
  ],
  color: '#ff0000',
  size: 3,
  opacity: 1,
};
const storedLayer: DoodleLayer = {
  id: 'layer_1',
  name: '图层 1',
  dataUrl: 'data:image/png;base64,OLD',
  visible: true,
  strokes: [drawnStroke],
  strokeSurface: SURFACE,
};
const trustFields = { mediaCertificationAssetId: 'asset-7', mediaCertificationStatus: 'ready' } as const;

let layers: WorkbenchLayers;
let project = 'p1';

function Harness(props: Omit<WorkbenchLayersOptions, 'imgContainerRef'>) {
  const imgContainerRef = useRef<HTMLDivElement>(null);
  const value = useWorkbenchLayers({ ...props, imgContainerRef });
  useEffect(() => {
    layers = value;
  });
  const { drawing } = value;
  return (
    <div
      ref={imgContainerRef}
      data-testid="surface"
      style={{ width: SURFACE.width, height: SURFACE.height }}
      onPointerDown={drawing.handleMediaDrawPointerDown}
      onPointerMove={drawing.handleMediaDrawPointerMove}
      onPointerUp={drawing.handleMediaDrawPointerUp}
    />
  );
}

function mount(node: CanvasNode) {
  const onUpdateNode = vi.fn();
  const showToast = vi.fn();
  const props = {
    node,
    isOpen: true,
    naturalSize: null,
    onUpdateNode,
    showToast,
    startResultGuard: () => {
      const started = project;
      return () => project === started;
    },
    resetView: vi.fn(),
    videoRef: { current: null },
    onStillFrameTaken: vi.fn(),
  };
  const view = render(<Harness {...props} />);
  return {
    ...view,
    onUpdateNode,
    showToast,
    rerenderWith: (next: CanvasNode) => view.rerender(<Harness {...props} node={next} />),
  };
}

function drawLine(surface: HTMLElement) {
  fireEvent.pointerDown(surface, { button: 0, buttons: 1, pointerId: 1, clientX: 100, clientY: 100 });
  fireEvent.pointerMove(surface, { buttons: 1, pointerId: 1, clientX: 101, clientY: 100 });
  fireEvent.pointerMove(surface, { buttons: 1, pointerId: 1, clientX: 140, clientY: 120 });
  fireEvent.pointerUp(surface, { pointerId: 1, clientX: 140, clientY: 120 });
}

afterEach(() => {
  cleanup();
  project = 'p1';
});

const imageNode = (extra: Partial<CanvasNode> = {}): CanvasNode => ({ id: 'n1', type: 'image', x: 0, y: 0, ...extra });

describe('the commit of the active layer', () => {
  it.each([
    ['a node without layers, nothing drawn', imageNode(trustFields)],
    ['stored strokes left as they were', imageNode({ ...trustFields, doodleLayers: [storedLayer] })],
  ])('writes nothing for %s', async (_case, node) => {
    const { onUpdateNode } = mount(node);
    await act(() => layers.setDrawMode(true));
    await act(() => layers.setDrawMode(false));
    expect(onUpdateNode).not.toHaveBeenCalled();
  });

  it('stores a changed layer with its strokes and box, and drops the trusted asset', async () => {
    const { onUpdateNode, getByTestId } = mount(imageNode({ ...trustFields, doodleLayers: [storedLayer] }));
    await act(() => layers.setDrawMode(true));
    act(() => drawLine(getByTestId('surface')));
    // the move within 1.5 px of the press adds no point
    expect(layers.drawing.mediaDrawStrokes.at(-1)!.points).toEqual([
      { x: 100, y: 100 },
      { x: 140, y: 120 },
    ]);
    await act(() => layers.setDrawMode(false));
    expect(onUpdateNode).toHaveBeenCalledTimes(1);
    const [id, patch] = onUpdateNode.mock.calls[0]!;
    expect(id).toBe('n1');
    expect(patch.doodleLayers).toHaveLength(1);
    expect(patch.doodleLayers[0]).toMatchObject({
      id: 'layer_1',
      dataUrl: 'data:image/png;base64,RENDERED',
      strokeSurface: SURFACE,
    });
    expect(patch.doodleLayers[0].strokes).toHaveLength(2);
    expect(patch).toMatchObject({
      mediaCertificationStatus: 'unverified',
      mediaCertificationAssetId: undefined,
      mediaCertificationMessage: LAYER_TEXTS.trustReset,
    });
  });

  it('shows strokes drawn in another box at the scale of this one', async () => {
    const small = { ...storedLayer, strokeSurface: { width: 200, height: 150 } };
    mount(imageNode({ doodleLayers: [small] }));
    await act(() => layers.setDrawMode(true));
    expect(layers.drawing.mediaDrawStrokes[0]!.points).toEqual([
      { x: 20, y: 20 },
      { x: 100, y: 80 },
    ]);
  });

  it('drops the result when the project changed while the picture was rendered', async () => {
    const { onUpdateNode, getByTestId } = mount(imageNode({ doodleLayers: [storedLayer] }));
    await act(() => layers.setDrawMode(true));
    act(() => drawLine(getByTestId('surface')));
    await act(async () => {
      const running = layers.commitActiveMediaDrawLayer();
      project = 'p2';
      await running;
    });
    expect(onUpdateNode).not.toHaveBeenCalled();
  });
});

describe('layer operations', () => {
  const a = { ...storedLayer, id: 'A', name: 'A' };
  const b = { ...storedLayer, id: 'B', name: 'B' };

  it('appends a new layer to the stack and lists it first', async () => {
    const { onUpdateNode } = mount(imageNode({ doodleLayers: [a, b] }));
    expect(layers.workbenchLayerOrder).toEqual(['B', 'A', BASE_ENTRY]);
    await act(() => layers.createWorkbenchLayer());
    const stored = onUpdateNode.mock.calls.at(-1)![1].doodleLayers as DoodleLayer[];
    expect(stored.map((layer) => layer.name)).toEqual(['A', 'B', '图层 3']);
    expect(layers.workbenchLayerOrder[0]).toBe(stored[2]!.id);
    expect(layers.activeLayerId).toBe(stored[2]!.id);
    expect(layers.drawing.isDrawMode).toBe(true);
  });

  it('deletes the active layer: the first one left becomes active with its strokes', async () => {
    const { onUpdateNode, showToast } = mount(imageNode({ doodleLayers: [a, b] }));
    await act(() => layers.selectWorkbenchEntry('B'));
    await act(() => layers.deleteWorkbenchLayer('B'));
    expect(onUpdateNode.mock.calls.at(-1)![1].doodleLayers.map((layer: DoodleLayer) => layer.id)).toEqual(['A']);
    expect(layers.activeLayerId).toBe('A');
    expect(layers.drawing.mediaDrawStrokes).toHaveLength(1);
    expect(showToast).toHaveBeenCalledWith(LAYER_TEXTS.deleted);
  });

  it('stores the dragged bottom layer last when dropped on the top tile', async () => {
    const { onUpdateNode } = mount(imageNode({ doodleLayers: [a, b] }));
    layers.startLayerDrag('A');
    await act(() => layers.moveWorkbenchLayer('B'));
    expect(onUpdateNode.mock.calls.at(-1)![1].doodleLayers.map((layer: DoodleLayer) => layer.id)).toEqual(['B', 'A']);
  });
});
