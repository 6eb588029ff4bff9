// The review desk is a separately loaded module; the root renders this lazy component.
import { lazy } from 'react';

export const LazyReviewStage = lazy(() => import('./ReviewStage').then((module) => ({ default: module.ReviewStage })));
