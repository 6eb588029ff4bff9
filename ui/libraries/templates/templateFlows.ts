// Applying a template through the guarded insert, and saving one from the canvas.
import { createNodeId } from '../../canvas/factories';
import { copyPastedProjectMedia, type ProjectAssetCopier } from '../../canvas/graph/clipboard';
import type { CommitGraphInsert } from '../../canvas/graph/guardedInsert';
import type { WorldPoint } from '../../canvas/geometry/space';
import type { CanvasEdge, CanvasNode } from '../../canvas/model';
import type { NodeSizeOf } from '../../canvas/nodeSize';
import { LOG_CATEGORIES } from '../../foundation/logCategories';
import { logWarn } from '../../foundation/runtimeLog';
import { instantiateTemplate } from './instantiateTemplate';
import { captureTemplate, type NewTemplate, type TemplateNode, type TemplateRecord } from './templateRecords';

export const APPLY_TEMPLATE_LABEL = 'apply template';
export const TEMPLATE_TEXTS = {
  applyFailed: '应用模板失败',
  applied: '模板已应用到画布',
  saved: '模板已保存',
  savedNotPersisted: '模板已保存，但本地存储空间不足，重启后将丢失',
  templateMediaCopyFailed: 'Template media could not be copied into the project; the reference is kept',
} as const;

export interface ApplyTemplateTarget {
  commitInsert: CommitGraphInsert;
  getViewportCenterWorld(): WorldPoint;
  getDefaultNodeWidth(): number;
  getNodeHeight: NodeSizeOf;
  getProjectId(): string;
  /** Project media only exists on the desktop; in a browser the references are left as they are. */
  isDesktop: boolean;
  copier: ProjectAssetCopier;
  markTemplateUsed(id: string): void;
  showToast(message: string): void;
}

/**
 * Media saved with the template lives in its source project; a copy in another project gets its own
 * files. A copy that fails keeps the reference (the medium may still be reachable) and is logged.
 */
async function nodesForProject(template: TemplateRecord, target: ApplyTemplateTarget): Promise<TemplateNode[]> {
  const projectId = target.getProjectId();
  const from = template.sourceProjectId;
  if (!target.isDesktop || !from || from === projectId) return template.nodes;
  return copyPastedProjectMedia(template.nodes, from, projectId, target.copier, {
    idPrefix: 'template_',
    onCopyFailed: (path, error) =>
      logWarn(LOG_CATEGORIES.nodeCreate, TEMPLATE_TEXTS.templateMediaCopyFailed, {
        templateId: template.id,
        sourceProjectId: from,
        projectId,
        path,
        error: error instanceof Error ? error.message : String(error),
      }),
  });
}

/** Whether something was inserted; a template without nodes does nothing. */
export async function applyTemplateToCanvas(template: TemplateRecord, target: ApplyTemplateTarget): Promise<boolean> {
  if (template.nodes.length === 0) return false;
  const inserted = await target.commitInsert(
    APPLY_TEMPLATE_LABEL,
    async () =>
      instantiateTemplate({
        template: { ...template, nodes: await nodesForProject(template, target) },
        viewportCenter: target.getViewportCenterWorld(),
        defaultNodeWidth: target.getDefaultNodeWidth(),
        getNodeHeight: target.getNodeHeight,
        generateId: createNodeId,
      }),
    { errorMessage: TEMPLATE_TEXTS.applyFailed },
  );
  if (!inserted) return false;
  target.markTemplateUsed(template.id);
  target.showToast(TEMPLATE_TEXTS.applied);
  return true;
}

/** The template a save draft makes of the current canvas. */
export function templateFromCanvas(args: {
  name: string;
  untitledName: string;
  nodeIds: readonly string[];
  nodes: readonly CanvasNode[];
  edges: readonly CanvasEdge[];
  projectId: string;
}): NewTemplate {
  const captured = captureTemplate(args);
  const template: NewTemplate = {
    name: args.name.trim() || args.untitledName,
    nodes: captured.nodes,
    edges: captured.edges,
  };
  if (captured.preview !== undefined) template.preview = captured.preview;
  if (args.projectId) template.sourceProjectId = args.projectId;
  return template;
}
