// The storyboard editor is a separately loaded module; the root renders this lazy component.
import { lazy } from 'react';

export const LazyDoodleModal = lazy(() => import('./DoodleModal').then((module) => ({ default: module.DoodleModal })));
