// The root's drops and library actions bound to the workspace: the library drag, the window's and
// the host's file drops, and the insert, apply and reveal actions the library panels call.
import { useCallback, useLayoutEffect, useMemo, useRef } from 'react';
import { DATA_ATTRIBUTES } from '../../foundation/testIds';
import type { DragPayload, PayloadSource } from '../../media/drops';
import type { ImportedMedia } from '../../media/importedMedia';
import type { RuntimeMediaPreviews } from '../../media/useRuntimeMediaPreviews';
import { isDesktopShell } from '../../shell';
import {
  clientPoint,
  clientToWorld,
  resolveNativeDropPoint,
  type StageClientRect,
  type WorldPoint,
} from '../../canvas/geometry';
import type { GraphOperations } from '../graph/useGraphOperations';
import type { DefaultNodeSizes } from '../../canvas/nodeSize';
import type { MediaLogDetails, MediaLogInput } from '../state/mediaLogDetails';
import { patchNodeIn } from '../../canvas/nodeEdits';
import { useLatest } from '../../foundation/stateRefs';
import type { UndoHistory } from '../state/undoHistory';
import type { WorkspaceDocument } from '../state/useWorkspaceDocument';
import { importDroppedItems, importNativeDrop, insertDroppedContent } from './canvasDrops';
import { buildRenderableImportedNode, DEFAULT_DROP_SERVICES, type CanvasDropRoot } from './dropRoot';
import {
  applyHistoryItemToCanvas,
  insertAssetAtViewportCenter,
  revealHistoryItem,
  type HistoryItemLike,
  type InsertableAsset,
} from './libraryApply';
import { useLibraryPointerDrag, type LibraryPointerDrag } from './useLibraryPointerDrag';
import { useNativeFileDrop } from './useNativeFileDrop';
import { useWindowFileDrop } from './useWindowFileDrop';
import type { RunGuarded } from '../../foundation/runGuarded';

export interface CanvasDropsParts {
  t(key: string): string;
  document: WorkspaceDocument;
  undoHistory: Pick<UndoHistory, 'replaceMediaReference'>;
  previews: Pick<RuntimeMediaPreviews, 'registerRuntimeMediaPreview' | 'getRuntimeMediaPreviewUrl'>;
  graph: Pick<GraphOperations, 'commitGraphInsertSafely'>;
  getProjectId(): string;
  getStageRect(): StageClientRect | null;
  getDefaultSizes(): DefaultNodeSizes;
  getViewportCenterWorld(): WorldPoint;
  constrainNodeToViewport(x: number, y: number, width: number, height: number): WorldPoint;
  runGuarded: RunGuarded;
  showToast(message: string): void;
  getMediaImportMessage(error: unknown): string;
  buildMediaLogDetails(input: MediaLogInput): MediaLogDetails;
  /** The storyboard editor covers the canvas: drops are not taken then. */
  isStoryboardOpen(): boolean;
  /** The library panel's selection of an asset. */
  onSelectAsset?(assetId: string): void;
}

const LIBRARY_POPUP_SELECTOR = `[${DATA_ATTRIBUTES.libraryPopup}]`;

export function useCanvasDrops(parts: CanvasDropsParts) {
  const latest = useLatest(parts);

  const getCanvasCenterClientPoint = useCallback(() => {
    const rect = latest.current.getStageRect();
    if (rect) return clientPoint(rect.left + rect.width / 2, rect.top + rect.height / 2);
    return clientPoint(window.innerWidth / 2, window.innerHeight / 2);
  }, [latest]);

  const toCanvasPoint = useCallback(
    (clientX: number, clientY: number) => {
      const rect = latest.current.getStageRect();
      if (!rect) return null;
      const { pan, zoom } = latest.current.document.refs;
      return clientToWorld({ client: clientPoint(clientX, clientY), rect, pan: pan.current, scale: zoom.current });
    },
    [latest],
  );

  // the library drag is made after the root it drops into; the root reaches it through this mirror
  const dragMirror = useRef<Pick<LibraryPointerDrag, 'lastCanvasPointerRef' | 'clearDraggingPayload'> | null>(null);

  const root = useMemo((): CanvasDropRoot => {
    const p = () => latest.current;
    return {
      t: (key) => p().t(key),
      getProjectId: () => p().getProjectId(),
      toCanvasPoint,
      resolveNativeDropPoint: (position) => {
        const rect = p().getStageRect();
        return rect ? resolveNativeDropPoint(position, rect) : null;
      },
      getViewCenterWorld: () => p().getViewportCenterWorld(),
      getCanvasCenterClientPoint,
      getLastCanvasPointer: () => dragMirror.current?.lastCanvasPointerRef.current ?? null,
      clearLibraryDragPayload: () => dragMirror.current?.clearDraggingPayload(),
      constrainNodeToViewport: (x, y, width, height) => p().constrainNodeToViewport(x, y, width, height),
      getDefaultSizes: () => p().getDefaultSizes(),
      getNodes: () => p().document.refs.nodes.current,
      patchNode: (id, patch) => p().document.set.nodes((nodes) => patchNodeIn(nodes, id, patch)),
      replaceMediaReference: (from, to) => p().undoHistory.replaceMediaReference(from, to),
      registerRuntimeMediaPreview: (projectId, media) => p().previews.registerRuntimeMediaPreview(projectId, media),
      getRuntimeMediaPreviewUrl: (projectId, reference) => p().previews.getRuntimeMediaPreviewUrl(projectId, reference),
      commitGraphInsertSafely: (label, producer, options) =>
        p().graph.commitGraphInsertSafely(label, producer, options),
      runGuarded: ((label, action, options) => p().runGuarded(label, action, options)) as RunGuarded,
      showToast: (message) => p().showToast(message),
      getMediaImportMessage: (error) => p().getMediaImportMessage(error),
      buildMediaLogDetails: (input) => p().buildMediaLogDetails(input),
      isDropBlocked: () => p().isStoryboardOpen(),
      services: DEFAULT_DROP_SERVICES,
    };
  }, [latest, toCanvasPoint, getCanvasCenterClientPoint]);

  const libraryDrag = useLibraryPointerDrag({
    resolveCanvasPoint: toCanvasPoint,
    isOverBlockedSurface: (element) => !!element?.closest(LIBRARY_POPUP_SELECTOR),
    onDropOutside: () => latest.current.showToast(latest.current.t('mediaImportFailed')),
    onDropPayload: (payloadText, clientX, clientY) =>
      void importDroppedItems(root, [], clientX, clientY, payloadText, 'library-ref'),
    onSelectAsset: (assetId) => latest.current.onSelectAsset?.(assetId),
  });
  useLayoutEffect(() => {
    dragMirror.current = libraryDrag;
  });

  const windowDrop = useWindowFileDrop({
    draggingPayloadRef: libraryDrag.draggingPayloadRef,
    rememberDragPointer: libraryDrag.rememberDragPointer,
    markDropHandled: libraryDrag.markDropHandled,
    onDropContent: (content) =>
      void importDroppedItems(
        root,
        content.files,
        content.clientX,
        content.clientY,
        content.payload,
        content.payloadSource,
      ),
  });
  useNativeFileDrop({ enabled: isDesktopShell(), onNativeDrop: (event) => void importNativeDrop(root, event) });

  const actions = useMemo(
    () => ({
      importDroppedItems: (
        files: File[],
        clientX: number,
        clientY: number,
        payload: string | null,
        source: PayloadSource,
      ) => importDroppedItems(root, files, clientX, clientY, payload, source),
      insertDroppedContent: (payload: DragPayload, clientX: number, clientY: number) =>
        insertDroppedContent(root, payload, clientX, clientY),
      insertAssetAtViewportCenter: (asset: InsertableAsset) => insertAssetAtViewportCenter(root, asset),
      applyHistoryItemToCanvas: (item: HistoryItemLike) => applyHistoryItemToCanvas(root, item),
      revealHistoryItem: (item: HistoryItemLike) => revealHistoryItem(root, item),
      createRenderableImportedNode: (media: ImportedMedia, x: number, y: number, name?: string, prompt?: string) =>
        buildRenderableImportedNode(root, root.getProjectId(), media, x, y, name, prompt),
      readTextNodeUploadContent: (name: string, bytes: Uint8Array) =>
        DEFAULT_DROP_SERVICES.extractTextDocument(name, bytes),
      getCanvasCenterClientPoint,
    }),
    [root, getCanvasCenterClientPoint],
  );

  return { ...actions, libraryDrag, windowDrop };
}

export type CanvasDrops = ReturnType<typeof useCanvasDrops>;
