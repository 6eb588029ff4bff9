// The workspace's views that open behind a click (menus, sidebars, dialogs, library browsers) are
// loaded when first opened; the root renders these lazy components inside a Suspense with no
// fallback, so nothing flashes while a module arrives.
import { lazy } from 'react';

export const LazyZelkMenu = lazy(() => import('../account/ZelkMenu').then((m) => ({ default: m.ZelkMenu })));
export const LazySettingsSidebar = lazy(() =>
  import('../chrome/SettingsSidebar').then((m) => ({ default: m.SettingsSidebar })),
);
export const LazyInterfaceSettingsPanel = lazy(() =>
  import('../chrome/InterfaceSettingsPanel').then((m) => ({ default: m.InterfaceSettingsPanel })),
);
const lockDialogs = () => import('../chrome/ProjectLockDialogs');
export const LazyProjectLockDialog = lazy(() => lockDialogs().then((m) => ({ default: m.ProjectLockDialog })));
export const LazyProjectUnlockDialog = lazy(() => lockDialogs().then((m) => ({ default: m.ProjectUnlockDialog })));
export const LazyExitConfirmDialog = lazy(() =>
  import('../projects/guards/ExitConfirmDialog').then((m) => ({ default: m.ExitConfirmDialog })),
);
export const LazyPresetManagerLayer = lazy(() =>
  import('../libraries/presets/PresetManagerLayer').then((m) => ({ default: m.PresetManagerLayer })),
);
export const LazyTemplatePopup = lazy(() =>
  import('../libraries/templates/TemplatePopup').then((m) => ({ default: m.TemplatePopup })),
);
export const LazyTemplateBrowser = lazy(() =>
  import('../libraries/templates/TemplateBrowser').then((m) => ({ default: m.TemplateBrowser })),
);
export const LazyRoleLibraryBrowser = lazy(() =>
  import('../libraries/roles/RoleLibraryBrowser').then((m) => ({ default: m.RoleLibraryBrowser })),
);
export const LazyRoleDetailModal = lazy(() =>
  import('../libraries/roles/RoleDetailModal').then((m) => ({ default: m.RoleDetailModal })),
);
export const LazyTemplateSaveDialog = lazy(() =>
  import('../libraries/templates/TemplateSaveDialog').then((m) => ({ default: m.TemplateSaveDialog })),
);
