// A handle on the mounted workspace for the end-to-end tests. The entry loads this module only when
// the page is driven by automation (the host's --automation mode), so a normal run never exposes it.
import { getMountedWorkspace, type MountedWorkspace } from './mountedWorkspace';

declare global {
  interface Window {
    __ZELK_CANVAS_AUTOMATION__?: { workspace(): MountedWorkspace | null };
  }
}

export function installCanvasAutomationSurface(): void {
  window.__ZELK_CANVAS_AUTOMATION__ = { workspace: getMountedWorkspace };
}
