// A handle on the media modules for the end-to-end tests. The entry loads this module only when the
// page is driven by automation, so a normal run never exposes it.
import * as browserMediaStore from './browserMediaStore';
import { readMediaBytes } from './mediaBytes';
import { importMedia } from './mediaImport';
import { measureImportedMedia, probeMediaRender } from './mediaProbe';
import { downloadRemoteMediaCached } from './remoteMedia';
import { createMediaObjectUrl, revokeMediaObjectUrl } from '../foundation/objectUrls';

declare global {
  interface Window {
    __ZELK_MEDIA_AUTOMATION__?: MediaAutomationSurface;
  }
}

export interface MediaAutomationSurface {
  store: typeof browserMediaStore;
  readMediaBytes: typeof readMediaBytes;
  downloadRemoteMediaCached: typeof downloadRemoteMediaCached;
  createMediaObjectUrl: typeof createMediaObjectUrl;
  revokeMediaObjectUrl: typeof revokeMediaObjectUrl;
  probeMediaRender: typeof probeMediaRender;
  measureImportedMedia: typeof measureImportedMedia;
  importMedia: typeof importMedia;
}

export function installMediaAutomationSurface(): void {
  window.__ZELK_MEDIA_AUTOMATION__ = {
    store: browserMediaStore,
    readMediaBytes,
    downloadRemoteMediaCached,
    createMediaObjectUrl,
    revokeMediaObjectUrl,
    probeMediaRender,
    measureImportedMedia,
    importMedia,
  };
}
