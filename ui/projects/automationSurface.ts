// A handle on project storage for the end-to-end tests. The entry loads this module only when the
// page is driven by automation (the host's --automation mode), so a normal run never exposes it.
import { listAppLogs } from '../foundation/runtimeLog';
import * as projects from './index';

declare global {
  interface Window {
    __ZELK_PROJECTS_AUTOMATION__?: ProjectsAutomationSurface;
  }
}

export interface ProjectsAutomationSurface {
  projects: typeof projects;
  listAppLogs: typeof listAppLogs;
  /** The engine the last `startStore` made. */
  store: projects.ProjectStoreEngine | null;
  /** Makes a fresh store from the current local storage and starts it (hydration included). */
  startStore(): projects.ProjectStoreEngine;
}

export function installProjectsAutomationSurface(): void {
  const surface: ProjectsAutomationSurface = {
    projects,
    listAppLogs,
    store: null,
    startStore() {
      const store = projects.createProjectStore();
      store.start();
      surface.store = store;
      return store;
    },
  };
  window.__ZELK_PROJECTS_AUTOMATION__ = surface;
}
