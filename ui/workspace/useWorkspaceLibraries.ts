// The root's libraries (templates and role cards) wired to the workspace and the chrome.
import { useCallback, useMemo } from 'react';
import type { ChromeState } from '../chrome/useChromeState';
import { readProjectAsset, storeProjectAsset } from '../projects/projectFiles';
import { prependHistoryItems } from '../libraries/history/historyItems';
import { isDesktopShell } from '../shell';
import { useRoleLibrary } from '../libraries/roles/useRoleLibrary';
import { templateCandidates } from '../libraries/templates/templateRecords';
import { useTemplateFlows } from '../libraries/templates/useTemplateFlows';
import type { CanvasWorkspaceApi } from './state/useCanvasWorkspace';
import type { HistoryItem } from '../projects/snapshot';
import type { LibraryBrowserView } from '../libraries/assets/BrowserModal';

const assetCopier = { readProjectAsset, storeProjectAsset };

export function useWorkspaceLibraries(workspace: CanvasWorkspaceApi, chrome: ChromeState) {
  const { t, store, document, interaction, editing, ui, showToast, library } = workspace;
  const { refs, set } = document;
  const { updateInteraction } = interaction;
  const { openRailPopup } = chrome;

  const closeSaveDialog = useCallback(
    () => updateInteraction((state) => (state.templateSaveDraft ? { ...state, templateSaveDraft: null } : state)),
    [updateInteraction],
  );
  const templates = useTemplateFlows({
    commitInsert: editing.graph.commitGraphInsertSafely,
    getViewportCenterWorld: workspace.getViewportCenterWorld,
    nodeScale: ui.uiPreferences.node_scale,
    getProjectId: () => store.currentProjectId,
    getNodes: () => refs.nodes.current,
    getEdges: () => refs.edges.current,
    isDesktop: isDesktopShell(),
    copier: assetCopier,
    untitledName: t('untitledProject'),
    closeSaveDialog,
    openTemplatePopup: () => openRailPopup('template'),
    showToast,
  });

  const setHistoryItems = set.historyItems;
  const prependHistoryItem = useCallback(
    (item: HistoryItem) => setHistoryItems((items) => prependHistoryItems(items, [item])),
    [setHistoryItems],
  );
  const roles = useRoleLibrary({
    overrides: library.roleOverrides,
    activeRole: library.activeRole,
    setActiveRole: library.setActiveRole,
    commitInsert: editing.graph.commitGraphInsertSafely,
    getViewportCenterWorld: workspace.getViewportCenterWorld,
    prependHistoryItem,
    showToast,
  });

  const { boxSelectedNodeIds, selectedNodeIds } = interaction.interaction;
  const selectedTemplateCandidates = useMemo(
    () => templateCandidates(boxSelectedNodeIds, selectedNodeIds),
    [boxSelectedNodeIds, selectedNodeIds],
  );
  const setTemplateSaveDraft = useCallback(
    (draft: { name: string; nodeIds: string[] } | null) =>
      updateInteraction((state) => ({ ...state, templateSaveDraft: draft })),
    [updateInteraction],
  );
  /** The browser's "创建": the draft of the candidates, or nothing while there are fewer than two. */
  const onCreateTemplate = useCallback(() => {
    if (selectedTemplateCandidates.length >= 2) setTemplateSaveDraft({ name: '', nodeIds: selectedTemplateCandidates });
  }, [selectedTemplateCandidates, setTemplateSaveDraft]);

  /** The popups' browse-all buttons open a browser view over everything else. */
  const { closeFloatingPopups } = chrome;
  const { setBrowserView } = library;
  const openBrowserView = useCallback(
    (view: LibraryBrowserView) => {
      closeFloatingPopups();
      setBrowserView(view);
    },
    [closeFloatingPopups, setBrowserView],
  );

  return { templates, roles, selectedTemplateCandidates, setTemplateSaveDraft, onCreateTemplate, openBrowserView };
}

export type WorkspaceLibraries = ReturnType<typeof useWorkspaceLibraries>;
