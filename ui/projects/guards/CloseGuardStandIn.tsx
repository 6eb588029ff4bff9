// The close sequence wired as the workspace root will wire it, until that root exists: the project
// store, the save of the current snapshot, the save guards and the exit confirmation.
import { useEffect, useMemo, useRef } from 'react';
import type { CanvasEdge, CanvasNode, CanvasViewport } from '../../canvas/model';
import { useLanguage } from '../../foundation/language';
import { projectSnapshotOf, type HistoryItem, type StoredModelPreferences } from '../snapshot';
import { getSavePath } from '../storageLocation';
import { useProjectStore } from '../useProjectStore';
import { useSaveCurrentSnapshot } from '../useSaveCurrentSnapshot';
import { ExitConfirmDialog } from './ExitConfirmDialog';
import { useCloseSequence, useExitState } from './useCloseSequence';
import { useSaveGuards } from './useSaveGuards';

interface CanvasStandInValues {
  nodes: CanvasNode[];
  edges: CanvasEdge[];
  modelPreferences?: StoredModelPreferences;
  historyItems?: HistoryItem[];
  viewport?: CanvasViewport;
}

declare global {
  interface Window {
    /** automation only: replaces the canvas values the next save reads (unsaved changes) */
    __ZELK_CLOSE_GUARD__?: { setCanvas(values: CanvasStandInValues): void };
  }
}

export function CloseGuardStandIn({ showToast }: { showToast(message: string): void }) {
  const { t } = useLanguage();
  const store = useProjectStore();
  const nodesRef = useRef<CanvasNode[]>([]);
  const edgesRef = useRef<CanvasEdge[]>([]);
  const modelPreferencesRef = useRef<StoredModelPreferences | undefined | null>(null);
  const historyItemsRef = useRef<HistoryItem[]>([]);
  const viewportRef = useRef<CanvasViewport | undefined | null>(null);
  const refs = useMemo(() => ({ nodesRef, edgesRef, modelPreferencesRef, historyItemsRef, viewportRef }), []);

  // the current project's stored graph stands in for the canvas until a canvas edits it
  const current = store.isHydrated ? projectSnapshotOf(store.projectData, store.currentProjectId) : undefined;
  useEffect(() => {
    if (!current) return;
    nodesRef.current = current.nodes;
    edgesRef.current = current.edges;
    modelPreferencesRef.current = current.modelPreferences;
    historyItemsRef.current = current.historyItems ?? [];
    viewportRef.current = current.viewport;
  }, [current]);

  useEffect(() => {
    if (typeof navigator === 'undefined' || navigator.webdriver !== true) return;
    window.__ZELK_CLOSE_GUARD__ = {
      setCanvas(values) {
        nodesRef.current = values.nodes;
        edgesRef.current = values.edges;
        modelPreferencesRef.current = values.modelPreferences;
        historyItemsRef.current = values.historyItems ?? [];
        viewportRef.current = values.viewport;
      },
    };
    return () => {
      delete window.__ZELK_CLOSE_GUARD__;
    };
  }, []);

  const exit = useExitState();
  const persistCurrentProject = useSaveCurrentSnapshot({
    currentProjectId: store.currentProjectId,
    ...refs,
    saveProjectSnapshot: store.saveProjectSnapshot,
    setExitSaveError: exit.setExitSaveError,
    showToast,
  });
  const guards = useSaveGuards({
    persistCurrentProject,
    t,
    setExitSaveError: exit.setExitSaveError,
    setShowExitConfirm: exit.setShowExitConfirm,
  });
  const close = useCloseSequence({
    showExitConfirm: exit.showExitConfirm,
    setShowExitConfirm: exit.setShowExitConfirm,
    setExitSaveError: exit.setExitSaveError,
    requestAppClose: guards.requestAppClose,
    saveBeforeConfirmedClose: guards.saveBeforeConfirmedClose,
  });

  return (
    <ExitConfirmDialog
      isOpen={exit.showExitConfirm}
      isLight={false}
      savePath={exit.showExitConfirm ? getSavePath() : null}
      error={exit.exitSaveError}
      title={t('save')}
      savePathLabel={t('savePath')}
      saveAndCloseLabel={t('saveAndClose')}
      cancelLabel={t('cancel')}
      // no save settings panel yet: closing the dialog is all this stand-in can do
      onConfigurePath={() => exit.setShowExitConfirm(false)}
      onSaveAndClose={() => void close.saveAndClose()}
      onCancel={close.cancelExit}
    />
  );
}
