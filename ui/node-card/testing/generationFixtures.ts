// A node graph that takes the card's patches as the root would, and the sinks and environment the
// generation routines write through, for the submit and resume tests.
import { vi, type Mock } from 'vitest';
import { defaultModelCatalog, type ModelDefinition } from '../../ai/catalog';
import type { CanvasEdge, CanvasNode, NodePatch } from '../../canvas/model';
import { changeNodeContent, patchNodeIn } from '../../canvas/nodeEdits';
import { computeEffectiveOptions } from '../options';
import {
  assignVideoReferenceRoles,
  resolveVideoFrames,
  referenceLimitMessage,
  referenceLimitsOf,
} from '../plan/frames';
import { collectUpstreamMedia } from '../plan/upstreamMedia';
import { upstreamReferences } from '../promptSegments';
import type { SubmitEnvironment, SubmitInput, SubmitSinks } from '../generation/submitGeneration';
import { SIZES } from './planFixtures';

export const t = (key: string) => key;

export interface GraphHarness {
  nodes: CanvasNode[];
  edges: CanvasEdge[];
  node(id?: string): CanvasNode;
  project: string;
  env: SubmitEnvironment & {
    sinks: SubmitEnvironment['sinks'] & {
      addHistory: Mock<SubmitSinks['addHistory']>;
      addAsset: Mock<SubmitSinks['addAsset']>;
      toast: Mock<SubmitSinks['toast']>;
      announce: Mock<NonNullable<SubmitSinks['announce']>>;
      applyAspectRatio: Mock<SubmitSinks['applyAspectRatio']>;
    };
    saveNow: Mock<SubmitEnvironment['saveNow']>;
  };
  /** Called after every patch of the target, as a re-render would. */
  onChange?: () => void;
  input(extra?: Partial<SubmitInput>): SubmitInput;
}

export function graphHarness(nodes: CanvasNode[], edges: CanvasEdge[] = [], targetId = nodes[0].id): GraphHarness {
  const harness: GraphHarness = {
    nodes,
    edges,
    project: 'p1',
    node: (id = targetId) => harness.nodes.find((candidate) => candidate.id === id)!,
    env: {
      sinks: {
        updateNode: (patch: NodePatch) => {
          harness.nodes = patchNodeIn(harness.nodes, targetId, patch);
          harness.onChange?.();
        },
        changeContent: (content: string) => {
          harness.nodes = changeNodeContent(harness.nodes, targetId, content);
          harness.onChange?.();
        },
        addHistory: vi.fn<SubmitSinks['addHistory']>(),
        addAsset: vi.fn<SubmitSinks['addAsset']>(),
        toast: vi.fn<SubmitSinks['toast']>(),
        announce: vi.fn<NonNullable<SubmitSinks['announce']>>(),
        applyAspectRatio: vi.fn<SubmitSinks['applyAspectRatio']>(),
      },
      getCurrentProjectId: () => harness.project,
      saveNow: vi.fn<SubmitEnvironment['saveNow']>(async () => true),
    },
    input(extra = {}) {
      const node = harness.node();
      const model = chosen(node);
      const upstream = upstreamReferences(node.id, harness.nodes, harness.edges, t);
      const options = computeEffectiveOptions({
        node,
        model,
        allNodes: harness.nodes,
        edges: harness.edges,
        defaultSizes: SIZES,
      });
      const frames = resolveVideoFrames(node, upstream);
      return {
        node,
        allNodes: harness.nodes,
        edges: harness.edges,
        models: defaultModelCatalog,
        chosenModel: model,
        options,
        frames,
        referenceLimitMessage: referenceLimitMessage(upstream, referenceLimitsOf(options.videoRecord)),
        segments: [{ type: 'text', text: node.promptText ?? '' }],
        projectId: 'p1',
        language: 'zh',
        t,
        nodeWidth: SIZES.width,
        nodeHeight: SIZES.height,
        collectUpstreamMedia: () =>
          collectUpstreamMedia({
            node,
            allNodes: harness.nodes,
            edges: harness.edges,
            projectId: 'p1',
            getRuntimePreviewUrl: () => undefined,
            readLiveText: () => undefined,
          }),
        assignVideoReferenceRoles: (items) => assignVideoReferenceRoles(items, options.videoMode, frames),
        readLiveText: () => undefined,
        ...extra,
      };
    },
  };
  return harness;
}

function chosen(node: CanvasNode): ModelDefinition | undefined {
  return defaultModelCatalog.find((model) => model.id === node.generationModelId);
}
