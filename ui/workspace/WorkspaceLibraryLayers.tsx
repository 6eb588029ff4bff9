// The libraries' popups and dialogs the chrome draws: the template popup at the rail, the library
// browser with the template and role views, the role card, the template save dialog and the
// preset manager.
import { Suspense, type CSSProperties } from 'react';
import { createPortal } from 'react-dom';
import { placeRailPopup, RAIL_POPUP_SCROLL_STYLE } from '../chrome/chromeLayout';
import type { ChromeState } from '../chrome/useChromeState';
import { Z_INDEX } from '../foundation/zIndex';
import { BrowserModal } from '../libraries/assets/BrowserModal';
import { resolveNodeContent } from '../media/mediaReferences';
import type { WorkspaceLibraries } from './useWorkspaceLibraries';
import type { CanvasWorkspaceApi } from './state/useCanvasWorkspace';
import {
  LazyPresetManagerLayer,
  LazyRoleDetailModal,
  LazyRoleLibraryBrowser,
  LazyTemplateBrowser,
  LazyTemplatePopup,
  LazyTemplateSaveDialog,
} from './workspaceViewLoaders';

export interface WorkspaceLibraryLayersProps {
  workspace: CanvasWorkspaceApi;
  chrome: ChromeState;
  libraries: WorkspaceLibraries;
}

export function WorkspaceLibraryLayers({ workspace, chrome, libraries }: WorkspaceLibraryLayersProps) {
  const { ui, store, interaction, presets, t, library, drops } = workspace;
  const { templates, roles } = libraries;
  const isLight = workspace.stage.view.canvasTheme === 'light';
  const projectId = store.currentProjectId;
  const previewUrl = workspace.previews.getRuntimeMediaPreviewUrl;
  const draft = interaction.interaction.templateSaveDraft;
  const view = { width: window.innerWidth, height: window.innerHeight };
  const templatePlacement = chrome.isTemplatePopupOpen
    ? placeRailPopup('template', chrome.anchors.template, {
        preferences: ui.uiPreferences,
        sizes: ui.uiSizes,
        accountButton: chrome.anchors.zelkMenu,
        view,
      })
    : null;
  const browserView =
    library.browserView === 'templates' || library.browserView === 'roles' ? library.browserView : null;
  const { activeRole } = library;

  // each view in its own Suspense: one arriving never hides another already open
  return (
    <>
      {chrome.isPresetManagerOpen && (
        <Suspense fallback={null}>
          <LazyPresetManagerLayer
            isLight={isLight}
            width={ui.uiSizes.presetManagerWidth}
            headerFontSize={16}
            t={t}
            {...presets}
            onClose={chrome.closeFloatingPopups}
            shouldIgnoreOverlayClick={drops.libraryDrag.shouldIgnoreFloatingPopupOverlayClick}
          />
        </Suspense>
      )}
      {templatePlacement &&
        createPortal(
          <Suspense fallback={null}>
            <LazyTemplatePopup
              popupRef={chrome.refs.templatePopup}
              isLight={isLight}
              shellStyle={{ ...templatePlacement.shellStyle, zIndex: Z_INDEX.railPopup }}
              contentStyle={templatePlacement.contentStyle}
              scrollAreaStyle={RAIL_POPUP_SCROLL_STYLE as CSSProperties}
              templateSearch={templates.templateSearch}
              setTemplateSearch={templates.setTemplateSearch}
              selectedTemplateCandidates={libraries.selectedTemplateCandidates}
              setTemplateSaveDraft={libraries.setTemplateSaveDraft}
              recentTemplates={templates.recentTemplates}
              applyTemplateToCanvas={(template) => void templates.applyTemplate(template)}
              currentProjectId={projectId}
              getRuntimeMediaPreviewUrl={previewUrl}
              setBrowserModal={libraries.openBrowserView}
              onClose={chrome.closeFloatingPopups}
            />
          </Suspense>,
          document.body,
        )}
      {browserView && (
        <Suspense fallback={null}>
          <BrowserModal isLight={isLight} onClose={library.closeLibraryViews}>
            <Suspense fallback={null}>
              {browserView === 'templates' ? (
                <LazyTemplateBrowser
                  isLight={isLight}
                  templateBrowserSection={templates.templateBrowserSection}
                  setTemplateBrowserSection={templates.setTemplateBrowserSection}
                  templateSearch={templates.templateSearch}
                  setTemplateSearch={templates.setTemplateSearch}
                  selectedTemplateCandidates={libraries.selectedTemplateCandidates}
                  onCreateTemplate={libraries.onCreateTemplate}
                  templatesToShow={templates.templatesToShow}
                  applyTemplateToCanvas={(template) => void templates.applyTemplate(template)}
                  currentProjectId={projectId}
                  getRuntimeMediaPreviewUrl={previewUrl}
                  resolveNodeContent={resolveNodeContent}
                  onClose={library.closeLibraryViews}
                />
              ) : (
                <LazyRoleLibraryBrowser
                  isLight={isLight}
                  roleCategories={roles.roleCategories}
                  roleLibraryCategory={roles.roleLibraryCategory}
                  setRoleLibraryCategory={roles.setRoleLibraryCategory}
                  roleLibrarySearch={roles.roleLibrarySearch}
                  setRoleLibrarySearch={roles.setRoleLibrarySearch}
                  filteredRoleItems={roles.filteredRoleItems}
                  setActiveRoleItem={library.setActiveRole}
                  onClose={library.closeLibraryViews}
                />
              )}
            </Suspense>
          </BrowserModal>
        </Suspense>
      )}
      {activeRole && (
        <Suspense fallback={null}>
          <LazyRoleDetailModal
            isLight={isLight}
            role={activeRole}
            imageInputRef={roles.imageInputRef}
            handleImageUpload={(file) => file && void library.replaceRoleImage(activeRole.id, file)}
            updatePrompt={(roleId, prompt) => library.updateRoleOverride(roleId, { prompt })}
            onApplyToCanvas={(role) => void roles.applyRole(role)}
            onClose={() => library.setActiveRole(null)}
          />
        </Suspense>
      )}
      {draft && (
        <Suspense fallback={null}>
          <LazyTemplateSaveDialog
            isLight={isLight}
            draft={draft}
            setDraft={libraries.setTemplateSaveDraft}
            onClose={() => libraries.setTemplateSaveDraft(null)}
            onSave={templates.saveDraft}
          />
        </Suspense>
      )}
    </>
  );
}
