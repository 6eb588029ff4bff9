import './styles.css';
import { AccountShell } from './account/AccountShell';
import { bootstrapApp, registerBootstrapServices } from './app/bootstrap';
import { WorkspacePlaceholder } from './app/WorkspacePlaceholder';
import { installConsoleCapture } from './foundation/runtimeLog';
import { migrateLegacyStorage } from './foundation/storage';

// Order matters: legacy keys are copied before any preference or log key is computed, and the
// console is captured before anything mounts so start-up errors reach the runtime log.
migrateLegacyStorage();
installConsoleCapture();
registerBootstrapServices({
  content: (
    <AccountShell>
      <WorkspacePlaceholder />
    </AccountShell>
  ),
});
void bootstrapApp();
