// The root's half of the review desk: the nodes under review in canvas order, and marks written
// back onto the canvas as one undo step each (autosave follows the node change).
import { useCallback, useMemo } from 'react';
import type { CanvasNode } from '../../canvas/model';
import { rateNodes, setNodeDiscarded } from '../../canvas/graph/reviewMarks';

export interface ReviewDeskDeps {
  nodes: CanvasNode[];
  nodesRef: { current: CanvasNode[] };
  setNodes(nodes: CanvasNode[]): void;
  pushUndoSnapshot(): void;
  reviewNodeIds: string[];
  setReviewNodeIds(ids: string[]): void;
}

export function useReviewDesk({
  nodes,
  nodesRef,
  setNodes,
  pushUndoSnapshot,
  reviewNodeIds,
  setReviewNodeIds,
}: ReviewDeskDeps) {
  const isOpen = reviewNodeIds.length > 0;
  const reviewNodes = useMemo(() => {
    const held = new Set(reviewNodeIds);
    return nodes.filter((node) => held.has(node.id));
  }, [nodes, reviewNodeIds]);

  const onRateNode = useCallback(
    (nodeId: string, rating: number | undefined) => {
      pushUndoSnapshot();
      setNodes(rateNodes(nodesRef.current, [nodeId], rating ?? 0));
    },
    [nodesRef, setNodes, pushUndoSnapshot],
  );
  const onSetDiscarded = useCallback(
    (nodeId: string, discarded: boolean) => {
      pushUndoSnapshot();
      setNodes(setNodeDiscarded(nodesRef.current, nodeId, discarded));
    },
    [nodesRef, setNodes, pushUndoSnapshot],
  );
  const onClose = useCallback(() => setReviewNodeIds([]), [setReviewNodeIds]);

  return { isOpen, nodes: reviewNodes, onRateNode, onSetDiscarded, onClose };
}
