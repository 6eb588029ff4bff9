// Root callbacks the stage and the cards hang on that are not graph operations: node patches and
// content, entering a group, the template draft of a group, the doodle editor, the colour picker.
import { useCallback } from 'react';
import { DELAYS } from '../../foundation/clock';
import type { CanvasNode, NodePatch } from '../../canvas/model';
import type { CanvasInteractionState } from '../../canvas/interactionState';
import { changeNodeContent, patchNodeIn } from '../../canvas/nodeEdits';

export const ENTERED_GROUP_EDIT_MESSAGE = '已进入组内编辑';

export interface UseStageActionsArgs {
  nodesRef: { readonly current: CanvasNode[] };
  setNodes(update: (nodes: CanvasNode[]) => CanvasNode[]): void;
  setNodesQuietly(update: (nodes: CanvasNode[]) => CanvasNode[], delay: number): void;
  updateInteraction(update: (state: CanvasInteractionState) => CanvasInteractionState): void;
  showToast(message: string): void;
}

export function useStageActions({
  nodesRef,
  setNodes,
  setNodesQuietly,
  updateInteraction,
  showToast,
}: UseStageActionsArgs) {
  const onUpdateNode = useCallback(
    (id: string, patch: NodePatch) => setNodes((nodes) => patchNodeIn(nodes, id, patch)),
    [setNodes],
  );
  // saves, switches and undo read the mirror, so they have every key; the canvas draws it later
  const onEditorPromptChange = useCallback(
    (id: string, patch: NodePatch) =>
      setNodesQuietly((nodes) => patchNodeIn(nodes, id, patch), DELAYS.typedPromptRedraw),
    [setNodesQuietly],
  );
  const onContentChange = useCallback(
    (id: string, content: string) => setNodes((nodes) => changeNodeContent(nodes, id, content)),
    [setNodes],
  );
  const onEnterGroupEdit = useCallback(
    (groupId: string) => {
      const members = nodesRef.current.filter((node) => node.groupId === groupId).map((node) => node.id);
      updateInteraction((state) => ({
        ...state,
        editingGroupId: groupId,
        selectedNodeIds: members,
        boxSelectedNodeIds: [],
      }));
      showToast(ENTERED_GROUP_EDIT_MESSAGE);
    },
    [nodesRef, updateInteraction, showToast],
  );
  const onSaveTemplate = useCallback(
    (name: string, nodeIds: string[]) =>
      updateInteraction((state) => ({ ...state, templateSaveDraft: { name, nodeIds } })),
    [updateInteraction],
  );
  const onOpenDoodleEditor = useCallback(
    (id: string) => updateInteraction((state) => ({ ...state, doodleEditorNodeId: id })),
    [updateInteraction],
  );
  const onToggleColorPicker = useCallback(
    () => updateInteraction((state) => ({ ...state, isColorPickerOpen: !state.isColorPickerOpen })),
    [updateInteraction],
  );
  return {
    onUpdateNode,
    onEditorPromptChange,
    onContentChange,
    onEnterGroupEdit,
    onSaveTemplate,
    onOpenDoodleEditor,
    onToggleColorPicker,
  };
}

export type StageActions = ReturnType<typeof useStageActions>;
