// @vitest-environment jsdom
// Main-thread cost of one desktop autosave for 100 and 1,000 nodes with 1 and 10 other projects in
// the recovery map, next to JSON.stringify of the same snapshot: from the call until the host has
// the file's text (normalise, compare, serialise, queue), plus the recovery copy (the whole
// `project_data` map), which waits for a quiet moment and is timed as its own task. Two kinds of
// edit: one card changed (typing, a setting: the canvas hands over one new record) and every
// record new (a project opened, an undo across everything).
// Local storage is a plain in-memory map here: the test DOM's storage recomputes its quota on every
// write, which no web view does, and would dominate the figure.
import { it } from 'vitest';
import type { CanvasEdge, CanvasNode } from '../ui/canvas/model';
import { scopedStorageKey } from '../ui/foundation/storage';
import { SCOPED_KEYS } from '../ui/foundation/storageKeys';
import { installFakeStorageShell } from '../ui/projects/fakeStorageShell';
import { createProjectStore } from '../ui/projects/projectStore';
import { createEmptyProjectSnapshot, type ProjectSnapshot } from '../ui/projects/snapshot';
import { resetStorageLocationForTests } from '../ui/projects/storageLocation';

const NODE_COUNTS = [100, 1_000];
const OTHER_PROJECT_COUNTS = [1, 10];
const RUNS = 200;
const TARGET_RATIO = 2.0;
const TARGET_TASK_MS = 16;
type EditKind = 'one card edited' | 'every record new';
const EDIT_KINDS: EditKind[] = ['one card edited', 'every record new'];

/** The snapshot the canvas hands over after edit number `run`. */
function editedSnapshot(kind: EditKind, base: ProjectSnapshot, run: number, nodeCount: number): ProjectSnapshot {
  if (kind === 'every record new') return makeSnapshot(run, nodeCount);
  const index = run % base.nodes.length;
  const nodes = base.nodes.slice();
  nodes[index] = { ...nodes[index], promptText: `${nodes[index].promptText ?? ''} ${run}` };
  base.nodes = nodes;
  return { ...base, nodes };
}

function makeSnapshot(revision: number, nodeCount: number): ProjectSnapshot {
  const nodes: CanvasNode[] = Array.from({ length: nodeCount }, (_, index) => ({
    id: `n${index}`,
    type: index % 3 === 0 ? 'image' : 'text',
    x: (index % 40) * 400,
    y: Math.floor(index / 40) * 260,
    width: 320,
    height: 200,
    name: `节点 ${index}`,
    content: index % 3 === 0 ? `assets/images/import_${index}.png` : `第 ${index} 段文字 revision ${revision}`,
    promptText: 'a quiet harbour at dawn, soft light, 35mm',
    generationStatus: 'success',
  }));
  const edges: CanvasEdge[] = nodes.slice(1).map((node, index) => ({
    id: `e${index}`,
    source: nodes[index].id,
    target: node.id,
    sourceHandle: 'right',
    targetHandle: 'left',
  }));
  const historyItems = Array.from({ length: 100 }, (_, index) => ({
    id: `h${index}`,
    type: 'image',
    content: `assets/images/h${index}.png`,
  }));
  return { ...createEmptyProjectSnapshot(), nodes, edges, historyItems };
}

const percentile = (sorted: number[], p: number) => sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];

class MemoryStorage implements Storage {
  private items = new Map<string, string>();
  /** How often each key was written. */
  writes = new Map<string, number>();
  get length() {
    return this.items.size;
  }
  clear() {
    this.items.clear();
  }
  getItem(key: string) {
    return this.items.get(key) ?? null;
  }
  key(index: number) {
    return [...this.items.keys()][index] ?? null;
  }
  removeItem(key: string) {
    this.items.delete(key);
  }
  setItem(key: string, value: string) {
    this.writes.set(key, (this.writes.get(key) ?? 0) + 1);
    this.items.set(key, String(value));
  }
}

it.each(
  NODE_COUNTS.flatMap((nodes) =>
    OTHER_PROJECT_COUNTS.flatMap((others) => EDIT_KINDS.map((kind) => [nodes, others, kind] as const)),
  ),
)(
  'autosave of a %i-node project with %i other projects (%s) against JSON.stringify',
  async (nodeCount, otherCount, kind) => {
    const storage = new MemoryStorage();
    Object.defineProperty(window, 'localStorage', { value: storage, configurable: true });
    resetStorageLocationForTests();
    const others = Object.fromEntries(
      Array.from({ length: otherCount }, (_, index) => [`other-${index}`, makeSnapshot(index, nodeCount)]),
    );
    const dataKey = scopedStorageKey(SCOPED_KEYS.projectData);
    storage.setItem(dataKey, JSON.stringify(others));
    const fake = installFakeStorageShell();
    // The host's own work (its checks, the disk) is not the page's: the write only notes its arrival.
    let arrived: number | undefined;
    fake.shell.handle('write_project_file_compact', () => {
      arrived = performance.now();
    });
    const store = createProjectStore();
    const stop = store.start();
    for (let i = 0; i < 100 && !store.getState().isHydrated; i += 1) await Promise.resolve();
    await store.whenIdle();

    const saveTimes: number[] = [];
    const copyTimes: number[] = [];
    const totalTimes: number[] = [];
    const stringifyTimes: number[] = [];
    const base = makeSnapshot(0, nodeCount);
    for (let run = 0; run < RUNS; run += 1) {
      const snapshot = editedSnapshot(kind, base, run, nodeCount);
      let start = performance.now();
      JSON.stringify(snapshot);
      stringifyTimes.push(performance.now() - start);

      arrived = undefined;
      start = performance.now();
      await store.saveProjectSnapshot('1', snapshot);
      if (arrived === undefined) throw new Error('the file write never reached the host');
      saveTimes.push(arrived - start);
      // the recovery copy still waits for its quiet moment: written here as that task would
      const copies = storage.writes.get(dataKey);
      start = performance.now();
      const idle = store.whenIdle();
      copyTimes.push(performance.now() - start);
      totalTimes.push(saveTimes[saveTimes.length - 1] + copyTimes[copyTimes.length - 1]);
      if (storage.writes.get(dataKey) === copies) throw new Error('the recovery copy was not written in its task');
      await idle;
    }
    const stored = JSON.parse(storage.getItem(dataKey) ?? '{}') as object;
    stop();
    fake.uninstall();
    if (Object.keys(stored).length !== otherCount + 1) throw new Error('the recovery map lost a project');

    for (const times of [saveTimes, copyTimes, totalTimes, stringifyTimes]) times.sort((a, b) => a - b);
    const stringifyMedian = percentile(stringifyTimes, 0.5);
    const ratio = percentile(totalTimes, 0.5) / stringifyMedian;
    const worstTask = Math.max(percentile(saveTimes, 0.99), percentile(copyTimes, 0.99));
    const figures = (times: number[]) =>
      `median ${percentile(times, 0.5).toFixed(3)} ms, p99 ${percentile(times, 0.99).toFixed(3)} ms`;
    console.log(
      [
        `autosave, ${nodeCount} nodes, ${otherCount} other projects, ${kind}, ${RUNS} runs`,
        `  save          ${figures(saveTimes)}`,
        `  recovery copy ${figures(copyTimes)}`,
        `  stringify     ${figures(stringifyTimes)}`,
        `  ratio (save + copy) ${ratio.toFixed(2)} (target at most ${TARGET_RATIO.toFixed(1)}); ` +
          `p99 of one task ${worstTask.toFixed(2)} ms (target at most ${TARGET_TASK_MS})`,
      ].join('\n'),
    );
  },
  240_000,
);
