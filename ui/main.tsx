import './styles.css';
import { lazy, Suspense } from 'react';
import { AccountShell } from './account/AccountShell';
import { StartupScreen } from './account/AccountScreens';
import { bootstrapApp, registerBootstrapServices } from './app/bootstrap';
import { countHandledKeys } from './foundation/pendingKeys';
import { installConsoleCapture } from './foundation/runtimeLog';
import { migrateLegacyStorage } from './foundation/storage';
import { initFileStorage } from './projects/storageLocation';

// Order matters: legacy keys are copied before any preference or log key is computed, and the
// console is captured before anything mounts so start-up errors reach the runtime log; key presses
// are counted from the start, so a submit can wait for keys typed before it.
migrateLegacyStorage();
installConsoleCapture();
countHandledKeys();

// The workspace is a module of its own: the sign-in card mounts without waiting for it, and it is
// fetched right after the first screen is drawn, so a sign-in finds it loaded.
const loadWorkspace = async () => {
  const [{ CanvasWorkspace }, { listProviderModels }] = await Promise.all([
    import('./workspace/CanvasWorkspace'),
    import('./ai/text'),
  ]);
  // the cloud's model directory: an empty endpoint and key mean the cloud service
  const loadCloudModelDirectory = () => listProviderModels('', '');
  return { default: () => <CanvasWorkspace loadModelDirectory={loadCloudModelDirectory} /> };
};
let workspaceModule: ReturnType<typeof loadWorkspace> | null = null;
const preloadWorkspace = () => (workspaceModule ??= loadWorkspace());
const Workspace = lazy(preloadWorkspace);
// After the frame that draws the first screen (whichever comes first of a frame and a pause): its
// parse would otherwise hold up that screen's own render and paint.
const preloadAfterFirstScreen = () => {
  let started = false;
  const start = () => {
    if (started) return;
    started = true;
    setTimeout(() => void preloadWorkspace(), 0);
  };
  requestAnimationFrame(start);
  setTimeout(start, 250);
};

registerBootstrapServices({
  initFileStorage,
  placeholder: <StartupScreen />,
  onContentShown: preloadAfterFirstScreen,
  content: (
    <AccountShell>
      {/* the start-up screen again, as before the session was known: nothing flashes */}
      <Suspense fallback={<StartupScreen />}>
        <Workspace />
      </Suspense>
    </AccountShell>
  ),
});
// Only a page driven by automation (the host's --automation mode) gets the test handles.
if (typeof navigator !== 'undefined' && navigator.webdriver === true) {
  void import('./projects/automationSurface').then((module) => module.installProjectsAutomationSurface());
  void import('./ai/automationSurface').then((module) => module.installAiAutomationSurface());
  void import('./media/automationSurface').then((module) => module.installMediaAutomationSurface());
  void import('./workspace/automationSurface').then((module) => module.installCanvasAutomationSurface());
  void import('./tools/automationSurface').then((module) => module.installToolsAutomationSurface());
}
void bootstrapApp();
