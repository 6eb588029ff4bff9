// The libraries' popups and dialogs the chrome draws: the template popup at the rail, the library
// browser with the template and role views, the role card, the template save dialog and the
// preset manager.
import type { CSSProperties, ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { placeRailPopup, RAIL_POPUP_SCROLL_STYLE } from '../chrome/chromeLayout';
import type { ChromeState } from '../chrome/useChromeState';
import { Z_INDEX } from '../foundation/zIndex';
import { resolveNodeContent } from '../media/mediaReferences';
import { PresetManagerLayer } from '../libraries/presets/PresetManagerLayer';
import { RoleDetailModal } from '../libraries/roles/RoleDetailModal';
import { RoleLibraryBrowser } from '../libraries/roles/RoleLibraryBrowser';
import { TemplateBrowser } from '../libraries/templates/TemplateBrowser';
import { TemplatePopup } from '../libraries/templates/TemplatePopup';
import { TemplateSaveDialog } from '../libraries/templates/TemplateSaveDialog';
import type { WorkspaceLibraries } from './useWorkspaceLibraries';
import type { CanvasWorkspaceApi } from './workspace/useCanvasWorkspace';

export interface WorkspaceLibraryLayersProps {
  workspace: CanvasWorkspaceApi;
  chrome: ChromeState;
  libraries: WorkspaceLibraries;
}

export const LIBRARY_BROWSER_TEST_ID = 'library-browser';

// the in-page library drag and the page's drop handlers come with the library state's owner
const NO_DRAG_IN_PROGRESS = () => false;

/** The library browser's frame: a dimmed backdrop that closes it and an inset panel. */
function LibraryBrowserFrame({
  isLight,
  onClose,
  children,
}: {
  isLight: boolean;
  onClose(): void;
  children: ReactNode;
}) {
  return (
    <div
      className="fixed inset-0 backdrop-blur-sm"
      style={{ background: 'rgba(0,0,0,0.45)', zIndex: Z_INDEX.browserModalBackdrop }}
      onMouseDown={(event) => {
        event.stopPropagation();
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        data-testid={LIBRARY_BROWSER_TEST_ID}
        className={`absolute overflow-hidden shadow-2xl ${isLight ? 'bg-white text-neutral-900' : 'bg-neutral-900 text-neutral-100'}`}
        style={{ inset: '6% 14%', borderRadius: 28, zIndex: Z_INDEX.browserModal }}
      >
        {children}
      </div>
    </div>
  );
}

export function WorkspaceLibraryLayers({ workspace, chrome, libraries }: WorkspaceLibraryLayersProps) {
  const { ui, store, interaction, presets, t } = workspace;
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
    chrome.browserModal === 'templates' || chrome.browserModal === 'roles' ? chrome.browserModal : null;

  return (
    <>
      {chrome.isPresetManagerOpen && (
        <PresetManagerLayer
          isLight={isLight}
          width={ui.uiSizes.presetManagerWidth}
          headerFontSize={16}
          t={t}
          {...presets}
          onClose={chrome.closeFloatingPopups}
          shouldIgnoreOverlayClick={NO_DRAG_IN_PROGRESS}
        />
      )}
      {templatePlacement &&
        createPortal(
          <TemplatePopup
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
            setBrowserModal={chrome.setBrowserModal}
            onClose={chrome.closeFloatingPopups}
          />,
          document.body,
        )}
      {browserView && (
        <LibraryBrowserFrame isLight={isLight} onClose={chrome.closeBrowserModal}>
          {browserView === 'templates' ? (
            <TemplateBrowser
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
              onClose={chrome.closeBrowserModal}
            />
          ) : (
            <RoleLibraryBrowser
              isLight={isLight}
              roleCategories={roles.roleCategories}
              roleLibraryCategory={roles.roleLibraryCategory}
              setRoleLibraryCategory={roles.setRoleLibraryCategory}
              roleLibrarySearch={roles.roleLibrarySearch}
              setRoleLibrarySearch={roles.setRoleLibrarySearch}
              filteredRoleItems={roles.filteredRoleItems}
              setActiveRoleItem={roles.setActiveRoleItem}
              onClose={chrome.closeBrowserModal}
            />
          )}
        </LibraryBrowserFrame>
      )}
      {roles.activeRole && (
        <RoleDetailModal
          isLight={isLight}
          role={roles.activeRole}
          imageInputRef={roles.imageInputRef}
          handleImageUpload={() => undefined}
          updatePrompt={() => undefined}
          onApplyToCanvas={(role) => void roles.applyRole(role)}
          onClose={() => roles.setActiveRoleItem(null)}
        />
      )}
      {draft && (
        <TemplateSaveDialog
          isLight={isLight}
          draft={draft}
          setDraft={libraries.setTemplateSaveDraft}
          onClose={() => libraries.setTemplateSaveDraft(null)}
          onSave={templates.saveDraft}
        />
      )}
    </>
  );
}
