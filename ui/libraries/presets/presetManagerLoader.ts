// The preset manager is a separately loaded module; callers render this lazy component.
import { lazy } from 'react';

export const LazyPresetManagerModal = lazy(() =>
  import('./PresetManagerModal').then((module) => ({ default: module.PresetManagerModal })),
);
