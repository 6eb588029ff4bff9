// The card's upload into its own node, bound to the root's previews, history and undo.
import { createContext, useCallback, useContext, useMemo, useRef } from 'react';
import type { ImportedMedia } from '../../media/importedMedia';
import type { NodeUpload, NodeUploadOptions } from '../../node-card/interactionSeam';
import type { HistoryEntry } from '../../libraries/history/historyItems';
import { mediaImportMessage } from '../state/toastMessages';
import { useLatest } from '../../foundation/stateRefs';
import { uploadFileIntoNode } from './nodeUpload';

/** What an upload needs from the workspace root beyond the card's props. */
export interface NodeUploadRoot {
  getProjectId(): string;
  hasNode(id: string): boolean;
  registerRuntimeMediaPreview(projectId: string, media: ImportedMedia): void;
  replaceMediaReference(from: string, to: string): void;
  addHistoryItem(item: HistoryEntry): void;
}

export const NodeUploadRootContext = createContext<NodeUploadRoot | null>(null);

export function useNodeUpload(options: NodeUploadOptions): NodeUpload | null {
  const root = useContext(NodeUploadRootContext);
  const latest = useLatest(options);
  // every upload of this card counts; only the latest one may write into the node
  const sequence = useRef(0);
  const handleNodeUpload = useCallback(
    async (file: File) => {
      if (!root) return;
      const { node, currentProjectId, defaultWidth, defaultHeight, defaultAudioHeight, t } = latest.current;
      const ticket = ++sequence.current;
      await uploadFileIntoNode(file, {
        node,
        projectId: currentProjectId,
        box: { width: defaultWidth, height: defaultHeight, audioHeight: defaultAudioHeight },
        imageNodeName: t('imageNode'),
        isCurrent: () =>
          ticket === sequence.current &&
          root.getProjectId() === currentProjectId &&
          latest.current.node.id === node.id &&
          root.hasNode(node.id),
        setContent: (content) => latest.current.onContentChange(content),
        patchNode: (patch) => latest.current.onUpdateNode(node.id, patch),
        registerRuntimePreview: root.registerRuntimeMediaPreview,
        replaceMediaReference: root.replaceMediaReference,
        addHistoryItem: root.addHistoryItem,
      });
    },
    [root, latest],
  );
  const getNodeImportErrorMessage = useCallback(
    (error: unknown) => mediaImportMessage(error, latest.current.t),
    [latest],
  );
  return useMemo(
    () => (root ? { handleNodeUpload, getNodeImportErrorMessage } : null),
    [root, handleNodeUpload, getNodeImportErrorMessage],
  );
}
