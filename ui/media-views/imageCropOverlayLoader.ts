// The crop overlay is a separately loaded module, fetched the first time the crop tool opens.
import { lazy } from 'react';

export const LazyImageCropOverlay = lazy(() =>
  import('./ImageCropOverlay').then((module) => ({ default: module.ImageCropOverlay })),
);
