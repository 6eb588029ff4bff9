// The log window is a separately loaded module; callers render this lazy component.
import { lazy } from 'react';

export const LazyRuntimeLogsModal = lazy(() =>
  import('./RuntimeLogsModal').then((module) => ({ default: module.RuntimeLogsModal })),
);
