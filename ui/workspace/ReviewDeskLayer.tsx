// The review desk over the whole page while the root holds review ids; loaded on first use.
import { Suspense } from 'react';
import { LazyReviewStage } from '../tools/review/reviewStageLoader';
import type { CanvasWorkspaceApi } from './state/useCanvasWorkspace';

export function ReviewDeskLayer({ review, projectId }: { review: CanvasWorkspaceApi['review']; projectId: string }) {
  if (!review.isOpen) return null;
  return (
    <Suspense fallback={null}>
      <LazyReviewStage
        isOpen
        nodes={review.nodes}
        projectId={projectId}
        onClose={review.onClose}
        onRateNode={review.onRateNode}
        onSetDiscarded={review.onSetDiscarded}
      />
    </Suspense>
  );
}
