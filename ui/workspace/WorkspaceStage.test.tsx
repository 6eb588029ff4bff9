import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createManualClock, setClock } from '../foundation/clock';
import { LanguageProvider } from '../foundation/language';
import { resetPreferencesKeyForTests } from '../foundation/preferences';
import { TEST_IDS } from '../foundation/testIds';
import { BASIC_NODE_CARD_INTERACTION, NodeCardInteractionContext } from '../node-card/interactionSeam';
import { flushAsync } from '../projects/fakeStorageShell';
import { resetStorageLocationForTests } from '../projects/storageLocation';
import { stagePoint } from '../canvas/geometry/space';
import type { CanvasEdge, CanvasNode } from '../canvas/model';
import { useCanvasWorkspace, type CanvasWorkspaceApi } from './state/useCanvasWorkspace';
import { WorkspaceStage } from './WorkspaceStage';

// the card asks for its upload handling on every drawing: counting the calls counts the drawings
const drawn: string[] = [];
vi.mock('./media/useNodeUpload', async (importOriginal) => {
  const actual = await importOriginal<typeof import('./media/useNodeUpload')>();
  return {
    ...actual,
    useNodeUpload: (options: Parameters<typeof actual.useNodeUpload>[0]) => {
      drawn.push(options.node.id);
      return actual.useNodeUpload(options);
    },
  };
});

let clock: ReturnType<typeof createManualClock>;
let workspace: CanvasWorkspaceApi;
const expose = (api: CanvasWorkspaceApi) => {
  workspace = api;
};

function Harness() {
  const api = useCanvasWorkspace();
  expose(api);
  return <WorkspaceStage workspace={api} />;
}

const node = (id: string, x: number, extra: Partial<CanvasNode> = {}): CanvasNode => ({
  id,
  type: 'text',
  x,
  y: 0,
  ...extra,
});
const edge = (id: string, source: string, target: string): CanvasEdge => ({
  id,
  source,
  target,
  sourceHandle: 'right',
  targetHandle: 'left',
});

async function mount(nodes: CanvasNode[], edges: CanvasEdge[] = [], interaction = BASIC_NODE_CARD_INTERACTION) {
  render(
    <LanguageProvider>
      <NodeCardInteractionContext.Provider value={interaction}>
        <Harness />
      </NodeCardInteractionContext.Provider>
    </LanguageProvider>,
  );
  await act(() => flushAsync());
  act(() => {
    workspace.document.set.nodes(nodes);
    workspace.document.set.edges(edges);
  });
}

const select = (ids: string[], extra: Record<string, unknown> = {}) =>
  act(() => workspace.interaction.updateInteraction({ selectedNodeIds: ids, ...extra }));
const nodesNow = () => workspace.document.refs.nodes.current;

beforeEach(() => {
  localStorage.clear();
  resetPreferencesKeyForTests();
  resetStorageLocationForTests();
  clock = createManualClock(1_700_000_000_000);
  setClock(clock);
  URL.createObjectURL = vi.fn(() => 'blob:x');
  URL.revokeObjectURL = vi.fn();
});
afterEach(() => setClock(null));

describe('the multi-selection toolbar', () => {
  const grouped = [
    node('a', 0, { groupId: 'g1', groupColor: '#22c55e' }),
    node('b', 400, { groupId: 'g1', groupColor: '#22c55e' }),
    node('c', 800, { groupId: 'g2' }),
  ];

  it.each([
    ['one selected node', ['a'], null],
    ['two nodes of different groups', ['a', 'c'], { toggle: '打组', colour: false }],
    ['two nodes without a group', ['c', 'a'], { toggle: '打组', colour: false }],
    ['two nodes of one group', ['a', 'b'], { toggle: '解组', colour: true }],
  ])('%s', async (_name, ids, expected) => {
    await mount(grouped);
    select(ids);
    const toolbar = screen.queryByTestId(TEST_IDS.multiSelectionToolbar);
    if (!expected) {
      expect(toolbar).toBeNull();
      return;
    }
    expect(toolbar).not.toBeNull();
    expect(screen.getByText(expected.toggle)).toBeTruthy();
    expect(screen.queryByText('背景色') !== null).toBe(expected.colour);
    // without an action the save-to-assets button is not drawn at all
    expect(screen.queryByText('保存到素材')).toBeNull();
  });

  it('ungrouping from the toolbar clears the colour, from the frame keeps it', async () => {
    await mount(grouped);
    select(['a', 'b']);
    fireEvent.click(screen.getByText('解组'));
    expect(nodesNow().map((each) => [each.groupId, each.groupColor])).toEqual([
      [undefined, undefined],
      [undefined, undefined],
      ['g2', undefined],
    ]);

    act(() => workspace.document.set.nodes(grouped));
    const frame = screen
      .getAllByTestId(TEST_IDS.canvasGroupFrame)
      .find((element) => element.getAttribute('data-group-id') === 'g1')!;
    fireEvent.click(frame.querySelector('button[title="解组"]')!);
    expect(
      nodesNow()
        .slice(0, 2)
        .map((each) => [each.groupId, each.groupColor]),
    ).toEqual([
      [undefined, '#22c55e'],
      [undefined, '#22c55e'],
    ]);
  });

  it('the first palette entry takes the colour away; the arrange menu calls the arrange mode', async () => {
    await mount(grouped);
    select(['a', 'b'], { isColorPickerOpen: true });
    fireEvent.click(screen.getByTitle('默认'));
    expect(frameFill('g1')).toBe('rgba(255, 255, 255, 0.02)');
    expect(workspace.interaction.interactionRef.current.isColorPickerOpen).toBe(false);

    fireEvent.click(screen.getByTestId(TEST_IDS.multiSelectArrangeButton));
    fireEvent.click(screen.getByTestId(`${TEST_IDS.multiSelectArrangePrefix}vertical`));
    const [a, b] = nodesNow();
    expect(a.x).toBe(b.x);
    expect(screen.queryByTestId(TEST_IDS.multiSelectArrangeMenu)).toBeNull();
  });
});

function frameFill(groupId: string): string {
  const frame = screen
    .getAllByTestId(TEST_IDS.canvasGroupFrame)
    .find((element) => element.getAttribute('data-group-id') === groupId)!;
  return (frame.firstElementChild as HTMLElement).style.background;
}

describe('edges', () => {
  const hitOf = (id: string) =>
    screen
      .getAllByTestId(TEST_IDS.canvasEdge)
      .find((element) => element.getAttribute('data-edge-id') === id)!
      .querySelector('[data-edge-hit]')!;

  it('shows the delete button only after 1 s of hover; a box-selected edge removes every box-selected one', async () => {
    await mount(
      [node('a', 0), node('b', 600), node('c', 1200)],
      [edge('e1', 'a', 'b'), edge('e2', 'b', 'c'), edge('e3', 'a', 'c')],
    );
    act(() => workspace.interaction.updateInteraction({ boxSelectedEdgeIds: new Set(['e1', 'e2']) }));
    fireEvent.mouseEnter(hitOf('e1'), { clientX: 300, clientY: 0 });
    act(() => clock.advance(999));
    expect(screen.queryByTestId(TEST_IDS.canvasEdgeDelete)).toBeNull();
    act(() => clock.advance(1));
    fireEvent.click(screen.getByTestId(TEST_IDS.canvasEdgeDelete));
    expect(workspace.document.refs.edges.current.map((each) => each.id)).toEqual(['e3']);
    expect(workspace.interaction.interactionRef.current.boxSelectedEdgeIds.size).toBe(0);
  });

  it('leaving the edge before the second is up cancels the button', async () => {
    await mount([node('a', 0), node('b', 600)], [edge('e1', 'a', 'b')]);
    fireEvent.mouseEnter(hitOf('e1'));
    act(() => clock.advance(500));
    fireEvent.mouseLeave(hitOf('e1').parentElement!);
    act(() => clock.advance(1000));
    expect(screen.queryByTestId(TEST_IDS.canvasEdgeDelete)).toBeNull();
  });

  it('draws defined shapes for bad input: missing ends, NaN and zero sizes, one-member groups, far coordinates', async () => {
    await mount(
      [
        node('a', 0, { width: 0, height: Number.NaN }),
        node('b', 1e9, { groupId: 'solo', groupColor: 'not-a-colour' }),
        node('c', Number.NaN),
      ],
      [edge('e1', 'a', 'b'), edge('e2', 'a', 'missing'), edge('e3', 'a', 'c')],
    );
    expect(screen.getAllByTestId(TEST_IDS.canvasEdge).map((each) => each.getAttribute('data-edge-id'))).toEqual(['e1']);
    expect(screen.getAllByTestId(TEST_IDS.canvasGroupFrame)).toHaveLength(1);
    expect(frameFill('solo')).toBe('rgba(255, 255, 255, 0.02)');
    expect(screen.getAllByTestId(TEST_IDS.canvasNode)).toHaveLength(2);
  });
});

describe('the canvas controls', () => {
  it.each([
    ['"-" at 0.1 stays', 0.1, '缩小画布', 0.1],
    ['"+" at 5 stays', 5, '放大画布', 5],
    ['"-" steps by 0.2', 1, '缩小画布', 0.8],
  ])('%s', async (_name, start, button, expected) => {
    await mount([]);
    act(() => workspace.document.set.zoom(start));
    const pan = workspace.document.refs.pan.current;
    fireEvent.click(screen.getByLabelText(button));
    expect(workspace.document.refs.zoom.current).toBeCloseTo(expected, 9);
    expect(workspace.document.refs.pan.current).toBe(pan);
  });

  it('zoom and pan redraw no card; screen-sized card parts follow the layer variable', async () => {
    await mount([node('a', 0, { content: 'hello' }), node('b', 400, { type: 'image' })]);
    select(['a']);
    drawn.length = 0;
    fireEvent.click(screen.getByLabelText('放大画布'));
    act(() => workspace.document.set.pan(stagePoint(40, -25)));
    expect(workspace.document.refs.zoom.current).toBeCloseTo(1.2, 9);
    expect(drawn).toEqual([]);
    const layer = screen.getByTestId(TEST_IDS.canvasWorldLayer);
    const inverseZoom = () => Number(layer.style.getPropertyValue('--zelk-inverse-zoom'));
    // the variable restyles every card, so it follows only once the zoom has come to rest
    expect(inverseZoom()).toBe(1);
    await waitFor(() => expect(inverseZoom()).toBeCloseTo(1 / 1.2, 9));
    expect(drawn).toEqual([]);
    const card = screen.getAllByTestId(TEST_IDS.canvasNode).find((each) => each.dataset.nodeId === 'a')!;
    const handle = screen.getAllByTestId(`${TEST_IDS.canvasNodeHandlePrefix}left`)[0]!.parentElement!;
    for (const part of [card.firstElementChild as HTMLElement, handle]) {
      expect(part.style.transform).toContain('scale(var(--zelk-inverse-zoom, 1))');
    }
    // the counter does see a node change
    act(() =>
      workspace.document.set.nodes((nodes) =>
        nodes.map((each) => (each.id === 'a' ? { ...each, content: 'x' } : each)),
      ),
    );
    expect(drawn).toContain('a');
  });

  it.each([
    ['10', 0.1],
    ['500', 5],
  ])('the slider at %s gives zoom %s', async (value, zoom) => {
    await mount([]);
    fireEvent.change(screen.getByTestId(TEST_IDS.canvasZoomSlider), { target: { value } });
    expect(workspace.document.refs.zoom.current).toBe(zoom);
  });

  it('the canvas colour toggles and is stored in the preferences', async () => {
    await mount([node('a', 0)]);
    fireEvent.click(screen.getByTitle('画布色彩：深色'));
    expect(screen.getByTitle('画布色彩：浅色')).toBeTruthy();
    expect(
      JSON.parse(Object.values({ ...localStorage }).find((value) => value.includes('"theme"')) ?? '{}').theme,
    ).toBe('light');
  });
});
