// The help dialogs are one separately loaded module; the root renders these lazy components.
import { lazy } from 'react';

const helpDialogs = () => import('./HelpDialogs');

export const LazyShortcutModal = lazy(() => helpDialogs().then((module) => ({ default: module.ShortcutModal })));
export const LazyChangelogModal = lazy(() => helpDialogs().then((module) => ({ default: module.ChangelogModal })));
