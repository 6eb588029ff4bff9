// A fresh copy of a template, centred on the view: new node, edge and group ids, so copies never
// share anything with each other or with the template.
import type { NodeInsertBatch } from '../../canvas/factories';
import { getNodesBounds } from '../../canvas/geometry/bounds';
import type { WorldPoint } from '../../canvas/geometry/space';
import type { CanvasEdge, CanvasNode } from '../../canvas/model';
import { isUsableSize, type NodeSizeOf } from '../../canvas/nodeSize';
import type { TemplateRecord } from './templateRecords';

const COPIED_FIELDS = [
  'type',
  'width',
  'height',
  'content',
  'name',
  'promptText',
  'groupName',
  'groupColor',
  'aspectRatio',
  'resolution',
  'previewStatus',
] as const;

export interface InstantiateTemplateArgs {
  template: Pick<TemplateRecord, 'nodes' | 'edges'>;
  viewportCenter: WorldPoint;
  defaultNodeWidth: number;
  getNodeHeight: NodeSizeOf;
  generateId(): string;
}

export function instantiateTemplate({
  template,
  viewportCenter,
  defaultNodeWidth,
  getNodeHeight,
  generateId,
}: InstantiateTemplateArgs): NodeInsertBatch {
  const asNodes = template.nodes as CanvasNode[];
  const widthOf: NodeSizeOf = (node) => (isUsableSize(node.width) ? node.width : defaultNodeWidth);
  const heightOf: NodeSizeOf = (node) => (isUsableSize(node.height) ? node.height : getNodeHeight(node));
  const bounds = getNodesBounds(asNodes, widthOf, heightOf);
  const cx = bounds?.centerX ?? 0;
  const cy = bounds?.centerY ?? 0;

  const nodeIds = new Map<string, string>();
  const groupIds = new Map<string, string>();
  const nodes = template.nodes.map((source) => {
    const node: CanvasNode = {
      id: generateId(),
      type: source.type,
      x: viewportCenter.x + (source.x - cx),
      y: viewportCenter.y + (source.y - cy),
    };
    for (const field of COPIED_FIELDS) {
      if (source[field] !== undefined) Object.assign(node, { [field]: structuredClone(source[field]) });
    }
    if (source.groupId) {
      let groupId = groupIds.get(source.groupId);
      if (!groupId) {
        groupId = generateId();
        groupIds.set(source.groupId, groupId);
      }
      node.groupId = groupId;
    }
    nodeIds.set(source.id, node.id);
    return node;
  });

  const edges: CanvasEdge[] = [];
  for (const edge of template.edges) {
    const source = nodeIds.get(edge.source);
    const target = nodeIds.get(edge.target);
    if (!source || !target) continue;
    edges.push({ id: generateId(), source, target, sourceHandle: edge.sourceHandle, targetHandle: edge.targetHandle });
  }
  return { nodes, edges, selectedIds: nodes.map((node) => node.id) };
}
