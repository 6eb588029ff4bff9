// A mounted workspace root with its stage for pointer tests: the fake clock, animation frames that
// run only when stepped, a stage measured at 1000 × 800 at the page's origin, and event helpers.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { vi } from 'vitest';
import { createManualClock, setClock } from '../../../foundation/clock';
import { LanguageProvider } from '../../../foundation/language';
import { resetPreferencesKeyForTests } from '../../../foundation/preferences';
import { TEST_IDS } from '../../../foundation/testIds';
import { flushAsync } from '../../../projects/fakeStorageShell';
import { resetStorageLocationForTests } from '../../../projects/storageLocation';
import type { CanvasEdge, CanvasNode } from '../../../canvas/model';
import { useCanvasWorkspace, type CanvasWorkspaceApi } from '../../state/useCanvasWorkspace';
import { WorkspaceStage } from '../../WorkspaceStage';

export const STAGE = { left: 0, top: 0, width: 1000, height: 800 };

let workspace: CanvasWorkspaceApi;
let clock: ReturnType<typeof createManualClock>;
const frames = new Map<number, FrameRequestCallback>();
let nextFrame = 1;

const expose = (api: CanvasWorkspaceApi) => {
  workspace = api;
};

function Harness() {
  const api = useCanvasWorkspace();
  expose(api);
  return <WorkspaceStage workspace={api} />;
}

export function installPointerTestEnvironment() {
  localStorage.clear();
  resetPreferencesKeyForTests();
  resetStorageLocationForTests();
  clock = createManualClock(1_700_000_000_000);
  setClock(clock);
  frames.clear();
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => {
    frames.set(nextFrame, callback);
    return nextFrame++;
  });
  vi.stubGlobal('cancelAnimationFrame', (handle: number) => void frames.delete(handle));
}

export function removePointerTestEnvironment() {
  setClock(null);
  vi.unstubAllGlobals();
}

export const api = () => workspace;
export const advance = (ms: number) => act(() => clock.advance(ms));

/** Runs the callbacks queued for the next animation frame. */
export function stepFrame() {
  act(() => {
    const due = [...frames.values()];
    frames.clear();
    due.forEach((callback) => callback(clock.now()));
  });
}

export async function mountStage(nodes: CanvasNode[], edges: CanvasEdge[] = []) {
  render(
    <LanguageProvider>
      <Harness />
    </LanguageProvider>,
  );
  await act(() => flushAsync());
  const stage = screen.getByTestId(TEST_IDS.canvasStage);
  vi.spyOn(stage, 'getBoundingClientRect').mockReturnValue({
    ...STAGE,
    right: 1000,
    bottom: 800,
    x: 0,
    y: 0,
  } as DOMRect);
  act(() => {
    workspace.document.set.nodes(nodes);
    workspace.document.set.edges(edges);
  });
  return stage;
}

export const nodesNow = () => workspace.document.refs.nodes.current;
export const edgesNow = () => workspace.document.refs.edges.current;
export const stateNow = () => workspace.interaction.interactionRef.current;
export const undoSize = () => workspace.undo.undoHistory.undoSize;

export const update = (patch: Parameters<CanvasWorkspaceApi['interaction']['updateInteraction']>[0]) =>
  act(() => workspace.interaction.updateInteraction(patch));

export const card = (id: string) =>
  document.querySelector<HTMLElement>(`[data-testid="${TEST_IDS.canvasNode}"][data-node-id="${id}"]`)!;

type Point = readonly [number, number];
type Keys = Partial<Record<'shiftKey' | 'ctrlKey' | 'metaKey' | 'altKey', boolean>>;

/** Press on `target`, move through `path` (one frame each), release over `releaseOn` (the document). */
export function drag(
  target: Element,
  from: Point,
  path: Point[],
  options: Keys & { button?: number; releaseOn?: Element } = {},
) {
  const { button = 0, releaseOn = document, ...keys } = options;
  fireEvent.mouseDown(target, { clientX: from[0], clientY: from[1], button, ...keys });
  for (const [x, y] of path) {
    fireEvent.mouseMove(document, { clientX: x, clientY: y, button, ...keys });
    stepFrame();
  }
  const [x, y] = path.length > 0 ? path[path.length - 1] : from;
  fireEvent.mouseUp(releaseOn, { clientX: x, clientY: y, button, ...keys });
  fireEvent.click(releaseOn, { clientX: x, clientY: y, button, ...keys });
  advance(0);
}

export const textNode = (id: string, x: number, y: number, extra: Partial<CanvasNode> = {}): CanvasNode => ({
  id,
  type: 'text',
  x,
  y,
  ...extra,
});
