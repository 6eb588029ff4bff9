// The chrome the root draws around the canvas: header, sidebars, rail with its popups, the
// interface-settings panel and the dialogs. Wiring only: the pieces live in chrome/.
import { Suspense, useState, type CSSProperties } from 'react';
import { createPortal } from 'react-dom';
import type { AppProfileControls } from '../account/useAppProfile';
import type { ZelkMenuProps } from '../account/ZelkMenu';
import { exportPathLabel, storagePathLabel } from '../account/menuPathLabels';
import { LazyAvatarAdjustModal } from '../account/avatarAdjustModalLoader';
import { AddNodePanel, type AddNodePanelLabels } from '../chrome/AddNodePanel';
import {
  chromeZoomBase,
  placeAddNodePanel,
  placeRailPopup,
  railZoom,
  RAIL_POPUP_SCROLL_STYLE,
} from '../chrome/chromeLayout';
import { LazyChangelogModal, LazyShortcutModal } from '../chrome/help/helpDialogsLoader';
import type { ProjectActions } from '../chrome/projectActions';
import { ProjectSidebar, shownProjectName } from '../chrome/ProjectSidebar';
import { ToolbarRail } from '../chrome/ToolbarRail';
import type { ChromeState } from '../chrome/useChromeState';
import type { useExportFolderActions } from '../chrome/useExportFolderActions';
import { WorkspaceHeader } from '../chrome/WorkspaceHeader';
import type { ModelPreferences } from '../ai/modelPreferences';
import type { Translate } from '../foundation/translate';
import { clearAppLogs } from '../foundation/runtimeLog';
import { LazyRuntimeLogsModal } from '../foundation/runtimeLogsModalLoader';
import { Z_INDEX } from '../foundation/zIndex';
import { getSavePath } from '../projects/storageLocation';
import { isDesktopShell } from '../shell';
import { AssetLibraryViews } from './AssetLibraryViews';
import { HistoryViews } from './HistoryViews';
import type { CanvasNodeKind } from '../canvas/model';
import { getAppVersion } from './state/displayTitle';
import {
  LazyInterfaceSettingsPanel,
  LazyProjectLockDialog,
  LazyProjectUnlockDialog,
  LazySettingsSidebar,
  LazyZelkMenu,
} from './workspaceViewLoaders';
import type { CanvasWorkspaceApi } from './state/useCanvasWorkspace';

/** The account menu's project-file rows; their actions come from the project transfer hook. */
export type ProjectTransferActions = Pick<
  ZelkMenuProps,
  | 'supportsPortableProjectFolder'
  | 'onExportProject'
  | 'onImportProject'
  | 'onExportPortableProjectFolder'
  | 'onImportPortableProjectFolder'
>;

export interface WorkspaceChromeProps {
  workspace: CanvasWorkspaceApi;
  chrome: ChromeState;
  profile: AppProfileControls;
  projectActions: ProjectActions;
  exportFolder: ReturnType<typeof useExportFolderActions>;
  projectTransfer: ProjectTransferActions;
}

export const addNodeLabels = (t: Translate): AddNodePanelLabels => ({
  text: t('text'),
  image: t('image'),
  video: t('video'),
  audio: t('audio'),
  doodle: t('doodle'),
});

/** The header and the rail: drawn outside the canvas column, above the stage. */
export function WorkspaceChrome({
  workspace,
  chrome,
  profile,
  projectActions,
  exportFolder,
  projectTransfer,
}: WorkspaceChromeProps) {
  const { t, store, ui, lock, editing, interaction: interactionApi, saveStatusDescription } = workspace;
  const { uiPreferences: preferences, uiSizes: sizes } = ui;
  const isLight = workspace.stage.view.canvasTheme === 'light';
  const { refs } = chrome;
  const accountButton = chrome.anchors.zelkMenu;
  const view = { width: window.innerWidth, height: window.innerHeight };
  const panelSizes = sizes.addNodePanel;
  const immersive = chrome.isImmersive;
  const [menuContentHeight, setMenuContentHeight] = useState<number | null>(null);

  const addNodeFromRail = (type: CanvasNodeKind) => {
    chrome.setShowNodePanel(false);
    void editing.graph.createNodeAtViewCenter(type);
  };

  const menuPlacement = chrome.isZelkMenuOpen
    ? placeRailPopup('zelkMenu', chrome.anchors.zelkMenu, {
        preferences,
        sizes,
        accountButton,
        isSaveStatusExpanded: chrome.isSaveStatusExpanded,
        menuContentHeight,
        view,
      })
    : null;
  const addNodePlacement = interactionApi.interaction.isAddNodePanelOpen
    ? placeAddNodePanel(chrome.anchors.addNode, { preferences, sizes, accountButton, view })
    : null;
  const unlockState = lock.projectUnlockState;

  return (
    <>
      <WorkspaceHeader
        chromeZoom={sizes.chromeZoom}
        toolbarButtonSize={preferences.toolbar_btn_size}
        logoSize={preferences.logo_size}
        canvasTheme={workspace.stage.view.canvasTheme === 'light' ? 'light' : 'dark'}
        isImmersiveMode={immersive}
        onToggleProjects={chrome.toggleProjects}
        onToggleSettings={chrome.toggleSettings}
        onToggleImmersive={chrome.toggleImmersive}
        projectName={{
          displayName: shownProjectName(store.projectName, t),
          chromeZoom: sizes.chromeZoom,
          isLight,
          onRename: (name) => projectActions.renameProject(store.currentProjectId, name),
        }}
      />
      {!immersive && (
        <>
          {chrome.isProjectSidebarOpen && (
            <ProjectSidebar
              isLight={isLight}
              width={preferences.left_sidebar_width}
              t={t}
              projects={store.projects}
              currentProjectId={store.currentProjectId}
              actions={projectActions}
              onClose={() => chrome.setIsProjectSidebarOpen(false)}
            />
          )}
          {menuPlacement &&
            createPortal(
              <Suspense fallback={null}>
                <LazyZelkMenu
                  popupRef={refs.zelkMenu}
                  avatarInputRef={refs.avatarInput}
                  isLight={isLight}
                  shellStyle={{ ...menuPlacement.shellStyle, zIndex: Z_INDEX.railPopup }}
                  contentStyle={menuPlacement.contentStyle}
                  scrollAreaStyle={RAIL_POPUP_SCROLL_STYLE as CSSProperties}
                  onContentHeight={setMenuContentHeight}
                  appProfile={profile.appProfile}
                  setAppProfile={profile.setAppProfile}
                  handleProfileAvatarUpload={profile.handleProfileAvatarUpload}
                  isSaveStatusExpanded={chrome.isSaveStatusExpanded}
                  setIsSaveStatusExpanded={chrome.setIsSaveStatusExpanded}
                  storagePathLabel={storagePathLabel(
                    workspace.storageTarget.storageTargetInfo?.absoluteBasePath,
                    getSavePath(),
                  )}
                  exportPathLabel={exportPathLabel(exportFolder.exportPath)}
                  currentProjectLockEnabled={lock.currentProjectLockEnabled}
                  {...projectTransfer}
                  onReselectSavePath={workspace.saveTargetActions.handleReselectSavePathClick}
                  onOpenSaveFolder={workspace.saveTargetActions.handleOpenSaveFolderClick}
                  onReselectExportPath={exportFolder.reselectExportPath}
                  onOpenExportFolder={exportFolder.openExportFolder}
                  {...chrome.menuEntries}
                  onClose={chrome.closeZelkMenu}
                />
              </Suspense>,
              document.body,
            )}
          <AssetLibraryViews workspace={workspace} chrome={chrome} uploadInputRef={refs.libraryUploadInput} />
          <HistoryViews workspace={workspace} chrome={chrome} />
          {chrome.isSettingsSidebarOpen && (
            <Suspense fallback={null}>
              <LazySettingsSidebar
                isLight={isLight}
                width={preferences.settings_sidebar_width}
                t={t}
                models={workspace.models}
                setModels={workspace.setModels}
                projectModelPreferences={workspace.document.modelPreferences as ModelPreferences}
                setProjectModelPreferences={workspace.document.set.modelPreferences}
                showToast={workspace.showToast}
                isLanguageOpen={chrome.isLanguageOpen}
                onLanguageOpenChange={chrome.setIsLanguageOpen}
                onClose={() => chrome.setIsSettingsSidebarOpen(false)}
              />
            </Suspense>
          )}
          {chrome.interfaceSettingsCentre &&
            createPortal(
              <Suspense fallback={null}>
                <LazyInterfaceSettingsPanel
                  isLight={isLight}
                  t={t}
                  center={chrome.interfaceSettingsCentre}
                  uiPreferences={preferences}
                  zoomBase={chromeZoomBase(sizes)}
                  onChange={ui.updateUiPreferences}
                  onReset={ui.resetUiPreferences}
                  onClose={() => chrome.setIsInterfaceSettingsOpen(false)}
                  onDragStart={chrome.startInterfaceSettingsDrag}
                />
              </Suspense>,
              document.body,
            )}
          {chrome.isLogsOpen && (
            <Suspense fallback={null}>
              <LazyRuntimeLogsModal
                isLight={isLight}
                appLogs={workspace.diagnostics.appLogs}
                latestError={workspace.diagnostics.latestAppError}
                onClose={() => chrome.setIsLogsOpen(false)}
                onCopyLogs={() => void workspace.diagnostics.copyRecentLogs()}
                onExportDiagnostics={workspace.diagnostics.exportDiagnostics}
                onClearLogs={clearAppLogs}
              />
            </Suspense>
          )}
          {lock.showProjectLockModal && (
            <Suspense fallback={null}>
              <LazyProjectLockDialog
                isLight={isLight}
                passwordDraft={lock.lockPasswordDraft}
                setPasswordDraft={lock.setLockPasswordDraft}
                isLocked={lock.currentProjectLockEnabled}
                onClose={lock.closeProjectLockModal}
                onRemovePassword={lock.removeCurrentProjectPassword}
                onSavePassword={() => void lock.saveCurrentProjectPassword()}
              />
            </Suspense>
          )}
          {lock.showProjectUnlockModal && unlockState && (
            <Suspense fallback={null}>
              <LazyProjectUnlockDialog
                isLight={isLight}
                projectName={shownProjectName(unlockState.projectName, t)}
                passwordDraft={lock.unlockPasswordDraft}
                setPasswordDraft={lock.setUnlockPasswordDraft}
                mode={unlockState.mode}
                onCancel={lock.cancelProjectUnlock}
                onUnlock={() => void lock.unlockProject()}
              />
            </Suspense>
          )}
          <ToolbarRail
            toolbarRailRef={refs.toolbarRail}
            addNodeButtonRef={refs.addNodeButton}
            libraryButtonRef={refs.libraryButton}
            templateButtonRef={refs.templateButton}
            historyButtonRef={refs.historyButton}
            zelkMenuButtonRef={refs.zelkMenuButton}
            isLight={isLight}
            zoom={railZoom(sizes)}
            toolbarBtnSize={preferences.toolbar_btn_size}
            showNodePanel={interactionApi.interaction.isAddNodePanelOpen}
            isLibraryPopupOpen={chrome.isLibraryPopupOpen}
            isTemplatePopupOpen={chrome.isTemplatePopupOpen}
            isHistoryDrawerOpen={chrome.isHistoryDrawerOpen}
            isZelkMenuOpen={chrome.isZelkMenuOpen}
            saveStatusRingClass={saveStatusDescription.ringClass}
            saveStatusLabel={saveStatusDescription.label}
            saveError={store.saveError}
            avatarDataUrl={profile.appProfile.avatarDataUrl}
            displayName={profile.appProfile.displayName}
            labels={{
              addNode: t('addNode'),
              uploadToCanvas: '上传到画布',
              assetLibrary: t('assetLibrary'),
              template: '模板',
              history: t('history'),
            }}
            onAddNodeClick={() => chrome.toggleRail('addNode')}
            onLibraryClick={() => chrome.toggleRail('library')}
            onHistoryClick={() => chrome.toggleRail('history')}
            onTemplateClick={() => chrome.toggleRail('template')}
            onZelkClick={() => chrome.toggleRail('zelkMenu')}
          />
          {addNodePlacement &&
            createPortal(
              <AddNodePanel
                panelRef={refs.addNodePanel}
                style={{
                  ...addNodePlacement.shellStyle,
                  zIndex: Z_INDEX.railPopup,
                  animation: 'slideInLeft 200ms ease-out backwards',
                }}
                contentStyle={{ ...addNodePlacement.contentStyle, ...RAIL_POPUP_SCROLL_STYLE }}
                isLight={isLight}
                title={t('addNode')}
                labels={addNodeLabels(t)}
                titleFontSize={panelSizes.titleFontSize}
                fontSize={panelSizes.itemFontSize}
                iconBoxSize={panelSizes.iconBoxSize}
                iconSize={panelSizes.iconSize}
                onAddNode={addNodeFromRail}
                onMouseLeave={() => chrome.setShowNodePanel(false)}
                onClose={() => chrome.setShowNodePanel(false)}
              />,
              document.body,
            )}
        </>
      )}
      <Suspense fallback={null}>
        {chrome.isShortcutOpen && (
          <LazyShortcutModal
            isOpen
            onClose={() => chrome.setIsShortcutOpen(false)}
            canvasTheme={workspace.stage.view.canvasTheme}
            modalWidth={sizes.helpDialogWidth}
            isDesktop={isDesktopShell()}
            initialTab={chrome.shortcutTab}
          />
        )}
        {chrome.isChangelogOpen && (
          <LazyChangelogModal
            isOpen
            onClose={() => chrome.setIsChangelogOpen(false)}
            canvasTheme={workspace.stage.view.canvasTheme}
            modalWidth={sizes.helpDialogWidth}
            appVersion={getAppVersion()}
          />
        )}
      </Suspense>
      {profile.pendingAvatarDataUrl && (
        <Suspense fallback={null}>
          <LazyAvatarAdjustModal
            source={profile.pendingAvatarDataUrl}
            isLight={isLight}
            onCancel={profile.cancelProfileAvatar}
            onConfirm={profile.commitProfileAvatar}
          />
        </Suspense>
      )}
    </>
  );
}

const MENU_MARGIN = 8;

/** The double-click add menu, drawn in the canvas column at its stage point. */
export function DoubleClickAddMenu({ workspace }: { workspace: CanvasWorkspaceApi }) {
  const { t, ui, editing, interaction: interactionApi } = workspace;
  const { isAddNodeMenuOpen, addNodeMenuPoint } = interactionApi.interaction;
  if (!isAddNodeMenuOpen || !addNodeMenuPoint) return null;
  const panel = ui.uiSizes.addNodePanel;
  const isLight = workspace.stage.view.canvasTheme === 'light';
  return (
    <AddNodePanel
      className="absolute"
      style={{
        // the press point, moved so the whole panel stays inside the canvas column
        left: `clamp(${MENU_MARGIN}px, ${addNodeMenuPoint.x}px, calc(100% - ${panel.width + MENU_MARGIN}px))`,
        top: `clamp(${MENU_MARGIN}px, ${addNodeMenuPoint.y}px, calc(100% - ${panel.height + MENU_MARGIN}px))`,
        width: panel.width,
        height: panel.height,
        borderRadius: ui.uiPreferences.popup_border_radius,
        zIndex: Z_INDEX.addNodeMenu,
      }}
      isLight={isLight}
      title={t('addNode')}
      labels={addNodeLabels(t)}
      titleFontSize={panel.titleFontSize}
      fontSize={panel.itemFontSize}
      iconBoxSize={panel.iconBoxSize}
      iconSize={panel.iconSize}
      onAddNode={(type) => void editing.graph.createNodeAtPoint(type, addNodeMenuPoint.x, addNodeMenuPoint.y)}
      onClose={() =>
        interactionApi.updateInteraction((state) => ({ ...state, isAddNodeMenuOpen: false, addNodeMenuPoint: null }))
      }
    />
  );
}
