// The node cards of the world layer, in node order. The list takes neither pan nor zoom, so a view
// change never reaches it (screen-sized parts read the layer's inverse-zoom variable); each slot binds the root's id-taking callbacks once per node.
// Each card sits in a slot the view culling hides or shows without a render.
import { memo, useCallback, useMemo, type MouseEvent } from 'react';
import type { CanvasNode, NoteData } from '../../canvas/model';
import { isGroupNodeLocked } from '../../canvas/nodeEdits';
import { KeepDrawnContext } from '../../node-card/keepDrawn';
import { NodeCard } from '../../node-card/NodeCard';
import { sameNodesRead } from '../../node-card/nodeCardMemo';
import type { NodeCardProps } from '../../node-card/nodeCardProps';
import type { CardCulling } from './useViewCulling';

/** Everything every card gets alike. */
export type StageCardShared = Omit<
  NodeCardProps,
  | 'node'
  | 'isSelected'
  | 'selectedCount'
  | 'isDoodle'
  | 'isGroupNodeLocked'
  | 'isNoteActive'
  | 'noteControlsVisible'
  | 'onSelect'
  | 'onContentChange'
  | 'onCloseNote'
  | 'onChangeNote'
  | 'runtimePreviewUrl'
> & {
  onSelectNode(id: string, event: MouseEvent): void;
  onContentChangeOf(id: string, content: string): void;
  onCloseNoteOf(id: string): void;
  onChangeNoteOf(id: string, note: NoteData): void;
  onOpenDoodleEditor(id: string): void;
};

export interface NodeCardLayerProps {
  nodes: readonly CanvasNode[];
  selectedNodeIds: readonly string[];
  editingGroupId: string | null;
  openNoteIds: ReadonlySet<string>;
  hiddenNoteControlIds: ReadonlySet<string>;
  shared: StageCardShared;
  /** Without it every card is drawn. */
  culling?: CardCulling;
}

interface CardSlotProps {
  node: CanvasNode;
  isSelected: boolean;
  selectedCount: number;
  isGroupNodeLocked: boolean;
  isNoteActive: boolean;
  noteControlsVisible: boolean;
  shared: StageCardShared;
  register?: CardCulling['register'];
}

/** Doodles draw as pictures and old avatar videos as videos. */
function shownNode(node: CanvasNode): CanvasNode {
  if (node.type === 'doodle') return { ...node, type: 'image' };
  if (node.type === 'avatar_video') return { ...node, type: 'video' };
  return node;
}

/**
 * A slot is drawn again as its card would be (see nodeCardMemo): the shared props by identity but
 * the node list, which counts only through the nodes the card reads. A keystroke in one card then
 * leaves every other slot as it was.
 */
function sameSlot(previous: CardSlotProps, next: CardSlotProps): boolean {
  if (
    previous.node !== next.node ||
    previous.isSelected !== next.isSelected ||
    previous.selectedCount !== next.selectedCount ||
    previous.isGroupNodeLocked !== next.isGroupNodeLocked ||
    previous.isNoteActive !== next.isNoteActive ||
    previous.noteControlsVisible !== next.noteControlsVisible ||
    previous.register !== next.register
  ) {
    return false;
  }
  if (previous.shared === next.shared) return true;
  // one record made in one place: both have the same keys
  const before = previous.shared as unknown as Record<string, unknown>;
  const after = next.shared as unknown as Record<string, unknown>;
  for (const key in after) if (key !== 'allNodes' && before[key] !== after[key]) return false;
  return sameNodesRead(next.node, next.shared.edges, previous.shared.allNodes, next.shared.allNodes);
}

const CardSlot = memo(function CardSlot({ node, shared, register, ...flags }: CardSlotProps) {
  const { onSelectNode, onContentChangeOf, onCloseNoteOf, onChangeNoteOf, onOpenDoodleEditor, ...common } = shared;
  const id = node.id;
  const onSelect = useCallback((event: MouseEvent) => onSelectNode(id, event), [onSelectNode, id]);
  const onContentChange = useCallback((content: string) => onContentChangeOf(id, content), [onContentChangeOf, id]);
  const onCloseNote = useCallback(() => onCloseNoteOf(id), [onCloseNoteOf, id]);
  const onChangeNote = useCallback((note: NoteData) => onChangeNoteOf(id, note), [onChangeNoteOf, id]);
  const isDoodle = node.type === 'doodle';
  const shown = useMemo(() => shownNode(node), [node]);
  const slotRef = useCallback((element: HTMLDivElement | null) => register?.(id, element), [register, id]);
  const card = (
    <NodeCard
      {...common}
      {...flags}
      node={shown}
      isDoodle={isDoodle}
      onSelect={onSelect}
      onContentChange={onContentChange}
      onCloseNote={onCloseNote}
      onChangeNote={onChangeNote}
    />
  );
  return (
    <div
      ref={slotRef}
      className="contents"
      onDoubleClick={
        isDoodle
          ? (event) => {
              event.preventDefault();
              event.stopPropagation();
              onOpenDoodleEditor(id);
            }
          : undefined
      }
    >
      {card}
    </div>
  );
}, sameSlot);

function NodeCardLayerView({
  nodes,
  selectedNodeIds,
  editingGroupId,
  openNoteIds,
  hiddenNoteControlIds,
  shared,
  culling,
}: NodeCardLayerProps) {
  const selected = useMemo(() => new Set(selectedNodeIds), [selectedNodeIds]);
  return (
    <KeepDrawnContext.Provider value={culling?.keepDrawn ?? null}>
      {nodes.map((node) => (
        <CardSlot
          key={node.id}
          node={node}
          isSelected={selected.has(node.id)}
          selectedCount={selectedNodeIds.length}
          isGroupNodeLocked={isGroupNodeLocked(node, editingGroupId)}
          isNoteActive={openNoteIds.has(node.id)}
          noteControlsVisible={!hiddenNoteControlIds.has(node.id)}
          shared={shared}
          register={culling?.register}
        />
      ))}
    </KeepDrawnContext.Provider>
  );
}

export const NodeCardLayer = memo(NodeCardLayerView);
