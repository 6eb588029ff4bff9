// Small graph and model fixtures for the card's planning tests.
import { defaultModelCatalog, type ModelDefinition } from '../../ai/catalog';
import type { ModelPreferences } from '../../ai/modelPreferences';
import type { CanvasEdge, CanvasNode } from '../../canvas/model';
import { installFakeCloudFetch, type FakeCloudFetch } from '../../foundation/cloud/fakeCloudFetch';
import { createManualClock, setClock } from '../../foundation/clock';

export type ManualClock = ReturnType<typeof createManualClock>;

export const node = (id: string, type: CanvasNode['type'], extra: Partial<CanvasNode> = {}): CanvasNode => ({
  id,
  type,
  x: 0,
  y: 0,
  ...extra,
});

export const edge = (source: string, target: string): CanvasEdge => ({
  id: `e-${source}-${target}`,
  source,
  target,
  sourceHandle: 'right',
  targetHandle: 'left',
});

export function catalogModel(id: string, extra: Partial<ModelDefinition> = {}): ModelDefinition {
  const found = defaultModelCatalog.find((model) => model.id === id);
  if (!found) throw new Error(`no catalogue model ${id}`);
  return { ...found, ...extra };
}

export function preferences(visible: Partial<ModelPreferences['visibleModelIds']>): ModelPreferences {
  return {
    customized: true,
    revision: 'test',
    visibleModelIds: { llm: [], image: [], video: [], music: [], ...visible },
  };
}

export const SIZES = { width: 320, height: 180, audioHeight: 144 };

/** The fake cloud and a manual clock at 0, as the quote and route tests use them. */
export function installCloudAndClock(): { cloud: FakeCloudFetch; clock: ManualClock; restore: () => void } {
  const cloud = installFakeCloudFetch();
  const clock = createManualClock(0);
  setClock(clock);
  return {
    cloud,
    clock,
    restore: () => {
      setClock(null);
      cloud.restore();
    },
  };
}
