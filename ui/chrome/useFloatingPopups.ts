// The floating popups' shared rules: one call closes them all, a press on the stage outside them
// closes them, and the preset manager opens at the best anchor it knows.
import { useCallback, useEffect, type RefObject } from 'react';
import type { PlainRect } from '../media-views/interfaceUtils';
import { pressClosesFloatingPopups } from './outsidePress';

type Setter<T> = (value: T) => void;

export interface UseFloatingPopupsArgs {
  popupRefs: ReadonlyArray<RefObject<HTMLElement | null>>;
  railButtonRefs: ReadonlyArray<RefObject<HTMLElement | null>>;
  presetManagerAnchor: PlainRect | null;
  assetPopupAnchor: PlainRect | null;
  hasBlockingModal: boolean;
  setShowNodePanel: Setter<boolean>;
  setIsLibraryPopupOpen: Setter<boolean>;
  setIsTemplatePopupOpen: Setter<boolean>;
  setIsHistoryDrawerOpen: Setter<boolean>;
  setIsZelkMenuOpen: Setter<boolean>;
  setIsPresetManagerOpen: Setter<boolean>;
  setIsSettingsSidebarOpen: Setter<boolean>;
  setPresetManagerAnchor: Setter<PlainRect | null>;
}

const UNANCHORED: PlainRect = { x: 96, y: 96, width: 0, height: 0 };

export function useFloatingPopups(args: UseFloatingPopupsArgs) {
  const {
    setShowNodePanel,
    setIsLibraryPopupOpen,
    setIsTemplatePopupOpen,
    setIsHistoryDrawerOpen,
    setIsZelkMenuOpen,
    setIsPresetManagerOpen,
    setIsSettingsSidebarOpen,
    setPresetManagerAnchor,
  } = args;

  const closeFloatingPopups = useCallback(() => {
    setShowNodePanel(false);
    setIsLibraryPopupOpen(false);
    setIsTemplatePopupOpen(false);
    setIsHistoryDrawerOpen(false);
    setIsZelkMenuOpen(false);
    setIsPresetManagerOpen(false);
  }, [
    setShowNodePanel,
    setIsLibraryPopupOpen,
    setIsTemplatePopupOpen,
    setIsHistoryDrawerOpen,
    setIsZelkMenuOpen,
    setIsPresetManagerOpen,
  ]);

  const { presetManagerAnchor, assetPopupAnchor } = args;
  const openPresetManager = useCallback(
    (anchor?: PlainRect | null) => {
      setIsSettingsSidebarOpen(false);
      setIsHistoryDrawerOpen(false);
      setIsLibraryPopupOpen(false);
      setIsTemplatePopupOpen(false);
      setIsZelkMenuOpen(false);
      setPresetManagerAnchor(anchor ?? presetManagerAnchor ?? assetPopupAnchor ?? UNANCHORED);
      setIsPresetManagerOpen(true);
      setShowNodePanel(false);
    },
    [
      setIsSettingsSidebarOpen,
      setIsHistoryDrawerOpen,
      setIsLibraryPopupOpen,
      setIsTemplatePopupOpen,
      setIsZelkMenuOpen,
      setPresetManagerAnchor,
      setIsPresetManagerOpen,
      setShowNodePanel,
      presetManagerAnchor,
      assetPopupAnchor,
    ],
  );

  const { popupRefs, railButtonRefs, hasBlockingModal } = args;
  useEffect(() => {
    const onPress = (event: MouseEvent) => {
      const keepers = [...popupRefs, ...railButtonRefs].map((ref) => ref.current);
      const context = { keepers, hasPresetAnchor: presetManagerAnchor !== null, hasBlockingModal };
      if (pressClosesFloatingPopups(event.target, context)) closeFloatingPopups();
    };
    // capture: the stage stops its presses from bubbling while it handles them
    document.addEventListener('mousedown', onPress, true);
    return () => document.removeEventListener('mousedown', onPress, true);
  }, [popupRefs, railButtonRefs, presetManagerAnchor, hasBlockingModal, closeFloatingPopups]);

  return { closeFloatingPopups, openPresetManager };
}
