// The trim editor is a separately loaded module; its host renders this lazy component.
import { lazy } from 'react';

export const LazyVideoTrimEditor = lazy(() =>
  import('./VideoTrimEditor').then((module) => ({ default: module.VideoTrimEditor })),
);
