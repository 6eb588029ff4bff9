// The root's side of media that enters or leaves nodes: uploads into a node and, later, saving
// node media as files. Everything reads the latest root state at call time.
import { useMemo } from 'react';
import { now } from '../../foundation/clock';
import type { RuntimeMediaPreviews } from '../../media/useRuntimeMediaPreviews';
import { addHistoryEntry } from '../../libraries/history/historyItems';
import type { UndoHistory } from '../state/undoHistory';
import type { WorkspaceDocument } from '../state/useWorkspaceDocument';
import { useLatest } from '../../foundation/stateRefs';
import type { CanvasNode } from '../../canvas/model';
import { putBrowserMedia } from '../../media/browserMediaStore';
import { patchNodeIn } from '../../canvas/nodeEdits';
import { createImageCompositeCommitter } from './imageComposite';
import { batchFolderName, saveNodeMediaFiles, SAVE_MEDIA_TEXTS } from './saveNodeMedia';
import type { NodeUploadRoot } from './useNodeUpload';

export interface MediaRootParts {
  document: WorkspaceDocument;
  undoHistory: Pick<UndoHistory, 'replaceMediaReference'>;
  previews: Pick<RuntimeMediaPreviews, 'registerRuntimeMediaPreview' | 'getRuntimeMediaPreviewUrl'>;
  getProjectId(): string;
  getSelectedNodeIds(): readonly string[];
  showToast(message: string): void;
}

export function useMediaRoot(parts: MediaRootParts) {
  const latest = useLatest(parts);
  const uploadRoot = useMemo(
    (): NodeUploadRoot => ({
      getProjectId: () => latest.current.getProjectId(),
      hasNode: (id) => latest.current.document.refs.nodes.current.some((node) => node.id === id),
      registerRuntimeMediaPreview: (projectId, media) =>
        latest.current.previews.registerRuntimeMediaPreview(projectId, media),
      replaceMediaReference: (from, to) => latest.current.undoHistory.replaceMediaReference(from, to),
      addHistoryItem: (item) => {
        const { document } = latest.current;
        document.set.historyItems(addHistoryEntry(document.refs.historyItems.current, item, now()));
      },
    }),
    [latest],
  );
  const downloads = useMemo(() => {
    const save = (nodes: CanvasNode[], folderName?: string) => {
      const { previews, showToast, getProjectId } = latest.current;
      return saveNodeMediaFiles(
        nodes,
        { projectId: getProjectId(), getRuntimePreviewUrl: previews.getRuntimeMediaPreviewUrl, showToast },
        folderName,
      );
    };
    return {
      /** One node's media; `content` stands in for the node's own when given. */
      onDownloadNode: (node: CanvasNode, content?: string) =>
        void save([content === undefined || content === '' ? node : { ...node, content }]),
      onBatchDownload: () => {
        const { document, getSelectedNodeIds, showToast } = latest.current;
        const selected = new Set(getSelectedNodeIds());
        const nodes = document.refs.nodes.current.filter(
          (node) => selected.has(node.id) && (node.content ?? '').trim() !== '',
        );
        if (nodes.length === 0) {
          showToast(SAVE_MEDIA_TEXTS.nothingSelected);
          return;
        }
        void save(nodes, batchFolderName());
      },
    };
  }, [latest]);
  const onCommitImageComposite = useMemo(
    () =>
      createImageCompositeCommitter({
        getProjectId: () => latest.current.getProjectId(),
        getNode: (id) => latest.current.document.refs.nodes.current.find((node) => node.id === id),
        patchNode: (id, patch) => latest.current.document.set.nodes((nodes) => patchNodeIn(nodes, id, patch)),
        updateHistoryItems: (update) => {
          const { document } = latest.current;
          document.set.historyItems(update(document.refs.historyItems.current));
        },
        registerRuntimeMediaPreview: (projectId, media) =>
          latest.current.previews.registerRuntimeMediaPreview(projectId, media),
        replaceMediaReference: (from, to) => latest.current.undoHistory.replaceMediaReference(from, to),
        showToast: (message) => latest.current.showToast(message),
        putBrowserMedia,
      }),
    [latest],
  );
  return { uploadRoot, ...downloads, onCommitImageComposite };
}

export type CanvasMedia = ReturnType<typeof useMediaRoot>;
