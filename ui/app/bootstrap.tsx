// Start-up after the legacy copy and the console capture: the start-up screen is painted at once,
// then, once the session token and the file storage are ready, the one tree replaces it.
import { useLayoutEffect, type ReactNode } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { loadCloudSessionToken } from '../foundation/cloudToken';
import { LanguageProvider } from '../foundation/language';
import { isDesktopShell } from '../shell';
import { RootErrorBoundary } from './RootErrorBoundary';

declare global {
  interface Window {
    /** The mounted tree; a second start-up in the same page replaces it. */
    __ZELK_APP_ROOT__?: Root;
  }
}

export interface BootstrapServices {
  /** Desktop file storage (re-authorise the save folder or use the app-local workspace); may reject. */
  initFileStorage?: () => Promise<unknown>;
  /** What the error boundary guards: the account shell with the workspace inside it. */
  content?: ReactNode;
  /** Drawn while the keychain and the file storage answer: the first paint waits on neither. */
  placeholder?: ReactNode;
  /** Called once the content is in the document, so that later work can wait for the first screen. */
  onContentShown?: () => void;
}

let registered: BootstrapServices = {};

/** Lets the subsystems that start later hand their parts to start-up without changing its order. */
export function registerBootstrapServices(services: BootstrapServices): void {
  registered = { ...registered, ...services };
}

/** Browser pages only: service workers and caches from development builds would serve stale files. */
async function clearStaleCaches(): Promise<void> {
  if (isDesktopShell() || typeof navigator === 'undefined' || !('serviceWorker' in navigator)) return;
  try {
    const registrations = await navigator.serviceWorker.getRegistrations();
    await Promise.all(registrations.map((registration) => registration.unregister()));
    if (typeof caches !== 'undefined') {
      const names = await caches.keys();
      await Promise.all(names.map((name) => caches.delete(name)));
    }
  } catch (error) {
    console.warn('Failed to clear stale development caches:', error);
  }
}

export async function bootstrapApp(services: BootstrapServices = registered): Promise<void> {
  const element = document.getElementById('root');
  const previous = window.__ZELK_APP_ROOT__;
  if (previous) {
    try {
      previous.unmount();
    } catch {
      // a broken old tree must not stop the new one
    }
  }
  const root = element ? createRoot(element) : null;
  if (element && root) {
    element.replaceChildren();
    window.__ZELK_APP_ROOT__ = root;
    if (services.placeholder) root.render(guarded(services.placeholder));
  }
  // the session token must be in memory before anything mounts that could ask for it; the token and
  // the file storage are independent, so both are asked for at once: in this turn, as the page's
  // load event comes before the next one and the answers can arrive meanwhile
  await Promise.all([
    clearStaleCaches(),
    loadCloudSessionToken(),
    new Promise((resolve) => resolve(services.initFileStorage?.())).catch((error: unknown) =>
      console.error('File storage initialization failed:', error),
    ),
  ]);
  // a later start-up in the same page took the element over
  if (!root || window.__ZELK_APP_ROOT__ !== root) return;
  root.render(guarded(services.content ?? null, services.onContentShown));
}

/** Outside the error boundary, so a tree that fails still counts as shown. */
function OnCommit({ run }: { run: () => void }) {
  useLayoutEffect(() => {
    run();
  }, [run]);
  return null;
}

function guarded(content: ReactNode, onCommit?: () => void) {
  return (
    <LanguageProvider>
      <RootErrorBoundary>{content}</RootErrorBoundary>
      {onCommit && <OnCommit run={onCommit} />}
    </LanguageProvider>
  );
}
