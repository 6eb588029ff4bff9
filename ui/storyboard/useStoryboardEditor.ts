// The root's side of the storyboard editor: which doodle node it edits, the services it reads
// pictures through, and applying a save to the node (pictures stored first, one undo step, only
// while the node is still in the project the editor opened in).
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useLatest } from '../foundation/stateRefs';
import { changeNodeContent, patchNodeIn } from '../canvas/nodeEdits';
import type { CanvasNode } from '../canvas/model';
import { LOG_CATEGORIES } from '../foundation/logCategories';
import { logWarn } from '../foundation/runtimeLog';
import { getBrowserMediaObjectUrl, putBrowserMedia } from '../media/browserMediaStore';
import { readMediaBytes } from '../media/mediaBytes';
import { guessMimeFromFileName } from '../media/mediaKinds';
import { isBrowserMediaRef, tryResolveNodeContent } from '../media/mediaReferences';
import { releasePatch } from '../node-card/trustedAssetRules';
import { storeProjectAsset } from '../projects/projectFiles';
import { isDesktopShell } from '../shell';
import type { DoodleModalHandle, DoodleServices } from './DoodleModal';
import { persistStoryboardPictures, type PictureStore } from './persistPictures';
import type { StoryboardDocument } from '../canvas/records/storyboard';
import { fitMediaDisplaySize, IMPORTED_MEDIA_LONGEST_SIDE } from '../canvas/mediaSize';
import { revokeMediaObjectUrl } from '../foundation/objectUrls';

export const STORYBOARD_SAVE_MESSAGES = {
  nodeGone: '保存涂鸦失败：节点已不在原项目中',
  logNodeGone: 'Storyboard save dropped: the doodle node or its project is gone',
} as const;

/** One opening of the editor: what it was opened on, read once. */
export interface StoryboardSession {
  key: number;
  nodeId: string;
  projectId: string;
  content?: string;
  doodleData?: unknown;
}

export interface StoryboardEditorDeps {
  /** The doodle node the workspace asks the editor to edit, or null. */
  requestedNodeId: string | null;
  /** Asks for the editor on a node, or (null) forgets the request. */
  setRequestedNodeId(nodeId: string | null): void;
  nodes: readonly CanvasNode[];
  nodesRef: { readonly current: CanvasNode[] };
  setNodes(update: (nodes: CanvasNode[]) => CanvasNode[]): void;
  pushUndoSnapshot(): void;
  currentProjectId: string | null;
  /** The interface's node height: the saved picture's display size aims at it. */
  nodeHeight: number;
  showToast(message: string): void;
  /** Where pictures are stored; the desktop project media or the browser store by default. */
  pictureStore?: Omit<PictureStore, 'projectId'>;
}

const defaultPictureStore = (): Omit<PictureStore, 'projectId'> => ({
  isDesktop: isDesktopShell(),
  storeProjectAsset,
  putBrowserMedia,
});

export interface StoryboardSaveInput {
  picture: string | null;
  width: number;
  height: number;
  document: StoryboardDocument;
}

/** The node fields a save sets; a kept picture leaves content, size and trust fields alone. */
export function storyboardSavePatch(
  stored: { content: string | null; document: StoryboardDocument },
  size: { width: number; height: number } | null,
) {
  if (stored.content === null || !size) return { doodleData: stored.document };
  return { ...releasePatch(), content: stored.content, doodleData: stored.document, ...size };
}

export function useStoryboardEditor(deps: StoryboardEditorDeps) {
  const latest = useLatest(deps);
  const editorRef = useRef<DoodleModalHandle | null>(null);
  const pendingSaves = useRef(new Set<Promise<void>>());

  // each request opens the editor once, on the node as it is then: later edits of the node do not
  // reopen it (that would drop the unsaved drawing)
  const { requestedNodeId, currentProjectId, nodes, setRequestedNodeId } = deps;
  const [opening, setOpening] = useState<{ request: string | null; session: StoryboardSession | null }>({
    request: null,
    session: null,
  });
  if (opening.request !== requestedNodeId) {
    const node = requestedNodeId ? nodes.find((entry) => entry.id === requestedNodeId) : undefined;
    const usable = node && node.type === 'doodle' && currentProjectId;
    setOpening({
      request: requestedNodeId,
      session: usable
        ? {
            key: (opening.session?.key ?? 0) + 1,
            nodeId: node.id,
            projectId: currentProjectId,
            content: node.content,
            doodleData: node.doodleData,
          }
        : null,
    });
  }
  const session = opening.request === requestedNodeId ? opening.session : null;
  // a request for something that is not a doodle node of this project is forgotten
  useEffect(() => {
    if (requestedNodeId && opening.request === requestedNodeId && !opening.session) setRequestedNodeId(null);
  }, [requestedNodeId, opening, setRequestedNodeId]);

  const applySave = useCallback(
    async (opened: StoryboardSession, input: StoryboardSaveInput) => {
      const current = latest.current;
      const store = { ...(current.pictureStore ?? defaultPictureStore()), projectId: opened.projectId };
      const stored = await persistStoryboardPictures(input.picture, input.document, store);
      const now = latest.current;
      if (
        now.currentProjectId !== opened.projectId ||
        !now.nodesRef.current.some((node) => node.id === opened.nodeId)
      ) {
        now.showToast(STORYBOARD_SAVE_MESSAGES.nodeGone);
        logWarn(LOG_CATEGORIES.projectSave, STORYBOARD_SAVE_MESSAGES.logNodeGone, {
          nodeId: opened.nodeId,
          projectId: opened.projectId,
        });
        return;
      }
      const size =
        input.picture === null
          ? null
          : fitMediaDisplaySize(input.width, input.height, now.nodeHeight, IMPORTED_MEDIA_LONGEST_SIDE);
      now.pushUndoSnapshot();
      const patch = storyboardSavePatch(stored, size);
      // a new picture is a content change: an unnamed node gets its automatic name now, not at the
      // next load (until then it showed the stored file's name)
      now.setNodes((nodes) =>
        patchNodeIn(
          'content' in patch ? changeNodeContent(nodes, opened.nodeId, patch.content) : nodes,
          opened.nodeId,
          patch,
        ),
      );
    },
    [latest],
  );

  const onSave = useCallback(
    (picture: string | null, width: number, height: number, document: StoryboardDocument) => {
      const opened = session;
      if (!opened) return Promise.resolve();
      const pending = applySave(opened, { picture, width, height, document }).catch((error: unknown) => {
        logWarn(LOG_CATEGORIES.projectSave, 'Storyboard save failed', error);
      });
      pendingSaves.current.add(pending);
      void pending.finally(() => pendingSaves.current.delete(pending));
      return pending;
    },
    [session, applySave],
  );

  const attachEditor = useCallback((handle: DoodleModalHandle | null) => {
    editorRef.current = handle;
  }, []);
  const open = useCallback((nodeId: string) => latest.current.setRequestedNodeId(nodeId), [latest]);
  const close = useCallback(() => latest.current.setRequestedNodeId(null), [latest]);

  /** An open editor saves first (window close, sign-out, account switch); settles when the node has it. */
  const saveOpenEditor = useCallback(async () => {
    if (editorRef.current) await editorRef.current.save();
    await Promise.all([...pendingSaves.current]);
  }, []);

  // pictures from the browser store are shown through object URLs that live as long as the opening
  const objectUrls = useRef<string[]>([]);
  useEffect(
    () => () => {
      for (const url of objectUrls.current.splice(0)) revokeMediaObjectUrl(url);
    },
    [session?.key],
  );
  const services = useMemo((): DoodleServices | null => {
    if (!session) return null;
    const { projectId } = session;
    return {
      resolvePictureUrl: async (reference) => {
        if (!isBrowserMediaRef(reference)) return tryResolveNodeContent(projectId, reference);
        const url = await getBrowserMediaObjectUrl(reference);
        if (url) objectUrls.current.push(url);
        return url;
      },
      readPicture: async (reference) =>
        new Blob([(await readMediaBytes(reference, projectId)) as BlobPart], {
          type: guessMimeFromFileName(reference.split(/[?#]/)[0], ''),
        }),
    };
  }, [session]);

  return {
    session,
    services,
    attachEditor,
    isOpen: session !== null,
    open,
    onSave,
    close,
    saveOpenEditor,
  };
}

export type StoryboardEditor = ReturnType<typeof useStoryboardEditor>;
