// @vitest-environment jsdom
// Main-thread cost of one autosave call for a 1,000-node project (normalise, serialise, write the
// recovery copy, enqueue the file write), next to JSON.stringify of the same snapshot. The file's
// own text is serialised later, inside the queued task, and is not part of the call.
// Most of the difference is the recovery copy: the whole `project_data` map is written on every
// save, which makes the engine flatten and copy the snapshot's JSON text (a stringify result is a
// rope until first used); JSON.stringify alone never pays that.
// Local storage is a plain in-memory map here: the test DOM's storage recomputes its quota on every
// write, which no web view does, and would dominate the figure.
import { it } from 'vitest';
import type { CanvasEdge, CanvasNode } from '../ui/canvas/model';
import { installFakeStorageShell } from '../ui/projects/fakeStorageShell';
import { createProjectStore } from '../ui/projects/projectStore';
import { createEmptyProjectSnapshot, type ProjectSnapshot } from '../ui/projects/snapshot';
import { resetStorageLocationForTests } from '../ui/projects/storageLocation';

const NODE_COUNT = 1_000;
const RUNS = 200;
const TARGET_RATIO = 2.0;

function makeSnapshot(revision: number): ProjectSnapshot {
  const nodes: CanvasNode[] = Array.from({ length: NODE_COUNT }, (_, index) => ({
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
    this.items.set(key, String(value));
  }
}

it('autosave of a 1,000-node project against JSON.stringify', async () => {
  Object.defineProperty(window, 'localStorage', { value: new MemoryStorage(), configurable: true });
  resetStorageLocationForTests();
  const fake = installFakeStorageShell();
  const store = createProjectStore();
  const stop = store.start();
  for (let i = 0; i < 100 && !store.getState().isHydrated; i += 1) await Promise.resolve();
  await store.whenIdle();

  const saveTimes: number[] = [];
  const stringifyTimes: number[] = [];
  for (let run = 0; run < RUNS; run += 1) {
    // each autosave follows an edit: the canvas hands over new records
    const snapshot = makeSnapshot(run);
    let start = performance.now();
    JSON.stringify(snapshot);
    stringifyTimes.push(performance.now() - start);

    start = performance.now();
    const pending = store.saveProjectSnapshot('1', snapshot);
    saveTimes.push(performance.now() - start);
    await pending;
    await store.whenIdle();
  }
  stop();
  fake.uninstall();

  saveTimes.sort((a, b) => a - b);
  stringifyTimes.sort((a, b) => a - b);
  const median = percentile(saveTimes, 0.5);
  const stringifyMedian = percentile(stringifyTimes, 0.5);
  const ratio = median / stringifyMedian;
  console.log(
    [
      `autosave, ${NODE_COUNT} nodes, ${RUNS} runs`,
      `  save      median ${median.toFixed(3)} ms, p99 ${percentile(saveTimes, 0.99).toFixed(3)} ms`,
      `  stringify median ${stringifyMedian.toFixed(3)} ms, p99 ${percentile(stringifyTimes, 0.99).toFixed(3)} ms`,
      `  ratio ${ratio.toFixed(2)} (target at most ${TARGET_RATIO.toFixed(1)})`,
    ].join('\n'),
  );
}, 120_000);
