import './styles.css';
import { AccountShell } from './account/AccountShell';
import { StartupScreen } from './account/AccountScreens';
import { bootstrapApp, registerBootstrapServices } from './app/bootstrap';
import { listProviderModels } from './ai/text';
import { CanvasWorkspace } from './canvas/CanvasWorkspace';
import { installConsoleCapture } from './foundation/runtimeLog';
import { migrateLegacyStorage } from './foundation/storage';
import { initFileStorage } from './projects/storageLocation';

// Order matters: legacy keys are copied before any preference or log key is computed, and the
// console is captured before anything mounts so start-up errors reach the runtime log.
migrateLegacyStorage();
installConsoleCapture();
// The cloud's model directory: an empty endpoint and key mean the cloud service.
const loadCloudModelDirectory = () => listProviderModels('', '');

registerBootstrapServices({
  initFileStorage,
  placeholder: <StartupScreen />,
  content: (
    <AccountShell>
      <CanvasWorkspace loadModelDirectory={loadCloudModelDirectory} />
    </AccountShell>
  ),
});
// Only a page driven by automation (the host's --automation mode) gets the test handles.
if (typeof navigator !== 'undefined' && navigator.webdriver === true) {
  void import('./projects/automationSurface').then((module) => module.installProjectsAutomationSurface());
  void import('./ai/automationSurface').then((module) => module.installAiAutomationSurface());
  void import('./media/automationSurface').then((module) => module.installMediaAutomationSurface());
  void import('./canvas/automationSurface').then((module) => module.installCanvasAutomationSurface());
  void import('./tools/automationSurface').then((module) => module.installToolsAutomationSurface());
}
void bootstrapApp();
