// The root's templates: the list, the shared search and the browser section, applying a template
// and saving the canvas draft as one.
import { useCallback, useMemo, useState } from 'react';
import type { CommitGraphInsert } from '../../canvas/graph/guardedInsert';
import type { WorldPoint } from '../../canvas/geometry/space';
import type { CanvasEdge, CanvasNode } from '../../canvas/model';
import { defaultNodeSizes, nodeHeight } from '../../canvas/nodeSize';
import { useLatest } from '../../foundation/stateRefs';
import type { ProjectAssetCopier } from '../../canvas/graph/clipboard';
import { applyTemplateToCanvas, TEMPLATE_TEXTS, templateFromCanvas } from './templateFlows';
import { filterTemplates, recentTemplates, type TemplateRecord } from './templateRecords';
import type { TemplateBrowserSection } from './TemplateBrowser';
import { useTemplateLibrary } from './useTemplateLibrary';

export interface TemplateFlowDeps {
  commitInsert: CommitGraphInsert;
  getViewportCenterWorld(): WorldPoint;
  nodeScale: number;
  getProjectId(): string;
  getNodes(): readonly CanvasNode[];
  getEdges(): readonly CanvasEdge[];
  isDesktop: boolean;
  copier: ProjectAssetCopier;
  untitledName: string;
  closeSaveDialog(): void;
  openTemplatePopup(): void;
  showToast(message: string): void;
}

export function useTemplateFlows(deps: TemplateFlowDeps) {
  const library = useTemplateLibrary();
  const { templates, saveTemplate, markTemplateUsed } = library;
  const [templateSearch, setTemplateSearch] = useState('');
  const [templateBrowserSection, setTemplateBrowserSection] = useState<TemplateBrowserSection>('mine');
  const latest = useLatest(deps);

  const applyTemplate = useCallback(
    (template: TemplateRecord) => {
      const d = latest.current;
      const sizes = defaultNodeSizes(d.nodeScale);
      return applyTemplateToCanvas(template, {
        commitInsert: d.commitInsert,
        getViewportCenterWorld: d.getViewportCenterWorld,
        getDefaultNodeWidth: () => sizes.width,
        getNodeHeight: (node) => nodeHeight(node, sizes),
        getProjectId: d.getProjectId,
        isDesktop: d.isDesktop,
        copier: d.copier,
        markTemplateUsed,
        showToast: d.showToast,
      });
    },
    [latest, markTemplateUsed],
  );

  const saveDraft = useCallback(
    (name: string, nodeIds: string[]) => {
      const d = latest.current;
      const { persisted } = saveTemplate(
        templateFromCanvas({
          name,
          untitledName: d.untitledName,
          nodeIds,
          nodes: d.getNodes(),
          edges: d.getEdges(),
          projectId: d.getProjectId(),
        }),
      );
      d.closeSaveDialog();
      d.openTemplatePopup();
      d.showToast(persisted ? TEMPLATE_TEXTS.saved : TEMPLATE_TEXTS.savedNotPersisted);
    },
    [latest, saveTemplate],
  );

  const recent = useMemo(() => recentTemplates(templates), [templates]);
  const templatesToShow = useMemo(
    () => (templateBrowserSection === 'recent' ? recent : filterTemplates(templates, templateSearch)),
    [templateBrowserSection, recent, templates, templateSearch],
  );

  return {
    ...library,
    templateSearch,
    setTemplateSearch,
    templateBrowserSection,
    setTemplateBrowserSection,
    recentTemplates: recent,
    templatesToShow,
    applyTemplate,
    saveDraft,
  };
}

export type TemplateFlows = ReturnType<typeof useTemplateFlows>;
