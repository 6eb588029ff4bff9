// The avatar editor is a separately loaded module; the workspace root renders this lazy component.
import { lazy } from 'react';

export const LazyAvatarAdjustModal = lazy(() =>
  import('./AvatarAdjustModal').then((module) => ({ default: module.AvatarAdjustModal })),
);
