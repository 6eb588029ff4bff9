// The stage: the measured area the view is laid out in, with the world layer of the nodes. The
// pointer interaction and the node cards hang on it; until they exist each node is a plain box.
import { useLayoutEffect, useMemo, useRef, type ReactNode } from 'react';
import { TEST_IDS } from '../foundation/testIds';
import type { StagePoint, StageSize } from './geometry';
import type { CanvasNode } from './model';
import { nodeHeight, nodeWidth, type DefaultNodeSizes } from './nodeSize';

export interface WorkspaceStageProps {
  nodes: CanvasNode[];
  /** Drawn over the stage (the empty-canvas hint). */
  overlay?: ReactNode;
  pan: StagePoint;
  zoom: number;
  defaultSizes: DefaultNodeSizes;
  isLight: boolean;
  onStageSize(size: StageSize): void;
  /** Receives the stage element (and null when it goes) for listeners that must not be passive. */
  onStageElement?(element: HTMLDivElement | null): void;
}

/** Nodes that can be drawn: a record with an id seen once and a finite centre. */
export function drawableNodes(nodes: readonly CanvasNode[]): CanvasNode[] {
  const seen = new Set<string>();
  return nodes.filter((node) => {
    if (typeof node !== 'object' || node === null || typeof node.id !== 'string' || seen.has(node.id)) return false;
    if (!Number.isFinite(node.x) || !Number.isFinite(node.y)) return false;
    seen.add(node.id);
    return true;
  });
}

export function WorkspaceStage({
  nodes,
  overlay,
  pan,
  zoom,
  defaultSizes,
  isLight,
  onStageSize,
  onStageElement,
}: WorkspaceStageProps) {
  const stageRef = useRef<HTMLDivElement>(null);

  useLayoutEffect(() => {
    if (!onStageElement) return;
    onStageElement(stageRef.current);
    return () => onStageElement(null);
  }, [onStageElement]);

  useLayoutEffect(() => {
    const element = stageRef.current;
    if (!element) return;
    const measure = () => {
      const rect = element.getBoundingClientRect();
      onStageSize({ width: rect.width, height: rect.height });
    };
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [onStageSize]);

  const shown = useMemo(() => drawableNodes(nodes), [nodes]);

  return (
    <div ref={stageRef} data-testid={TEST_IDS.canvasStage} className="relative flex-1 overflow-hidden">
      {overlay}
      <div
        data-testid={TEST_IDS.canvasWorldLayer}
        className="absolute top-0 left-0 origin-top-left"
        style={{ transform: `translate(${pan.x}px, ${pan.y}px) scale(${zoom})` }}
      >
        {shown.map((node) => {
          const width = nodeWidth(node, defaultSizes);
          const height = nodeHeight(node, defaultSizes);
          return (
            <div
              key={node.id}
              data-testid={TEST_IDS.canvasNode}
              data-node-id={node.id}
              className={`absolute overflow-hidden rounded-2xl border p-3 text-xs ${
                isLight
                  ? 'border-black/10 bg-white text-neutral-800'
                  : 'border-white/10 bg-neutral-900 text-neutral-200'
              }`}
              style={{ left: node.x - width / 2, top: node.y - height / 2, width, height }}
            >
              <div className="truncate font-medium">{typeof node.name === 'string' ? node.name : ''}</div>
              {typeof node.content === 'string' && node.type === 'text' && (
                <div className="mt-1 line-clamp-4 opacity-70">{node.content}</div>
              )}
            </div>
          );
        })}
      </div>
    </div>
  );
}
