// Parts of a card that open behind a click (the media workbench, the note) are loaded when first
// opened; the card renders them inside a Suspense with no fallback.
import { lazy } from 'react';

export const LazyMediaWorkbenchView = lazy(() =>
  import('../media-views/MediaWorkbench').then((m) => ({ default: m.MediaWorkbenchView })),
);
export const LazyNoteOverlay = lazy(() =>
  import('../media-views/NoteOverlay').then((m) => ({ default: m.NoteOverlay })),
);
