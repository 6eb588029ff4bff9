// The chrome's open flags, anchors and positions as root state, with the toggles of the logo, the
// rail and the account menu. Nothing here is stored: a reload starts with everything closed.
import { useCallback, useMemo, useRef, useState, type MouseEvent as ReactMouseEvent, type RefObject } from 'react';
import { accountMenuEntries, closingMenuFirst } from '../account/zelkMenuActions';
import type { CanvasInteractionState } from '../canvas/interactionState';
import { DATA_ATTRIBUTES } from '../foundation/testIds';
import { toPlainRect, type PlainRect } from '../media-views/interfaceUtils';
import type { ShortcutTab } from './help/helpContent';
import { useFloatingPopups } from './useFloatingPopups';

export type RailPopupName = 'library' | 'template' | 'history' | 'zelkMenu';

export interface UseChromeStateArgs {
  isAddNodePanelOpen: boolean;
  updateInteraction(update: (state: CanvasInteractionState) => CanvasInteractionState): void;
  /** A lock, unlock or other dialog that must not be covered by popups it did not open. */
  hasBlockingDialog: boolean;
  openProjectLockModal(): void;
}

const rectOf = (ref: RefObject<HTMLElement | null>): PlainRect | null =>
  ref.current ? toPlainRect(ref.current.getBoundingClientRect()) : null;

/** The stage's centre in window pixels (the window's centre before the stage is drawn). */
function stageCentre(): { x: number; y: number } {
  const stage = typeof document === 'undefined' ? null : document.querySelector(`[${DATA_ATTRIBUTES.canvasStage}]`);
  if (stage) {
    const box = stage.getBoundingClientRect();
    return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
  }
  return typeof window === 'undefined' ? { x: 640, y: 400 } : { x: window.innerWidth / 2, y: window.innerHeight / 2 };
}

export function useChromeState(args: UseChromeStateArgs) {
  const { updateInteraction, hasBlockingDialog } = args;
  const [isImmersive, setIsImmersive] = useState(false);
  const [isProjectSidebarOpen, setIsProjectSidebarOpen] = useState(false);
  const [isSettingsSidebarOpen, setIsSettingsSidebarOpen] = useState(false);
  const [isLanguageOpen, setIsLanguageOpen] = useState(false);
  const [isInterfaceSettingsOpen, setIsInterfaceSettingsOpen] = useState(false);
  const [interfaceSettingsPoint, setInterfaceSettingsPoint] = useState<{ x: number; y: number } | null>(null);
  const [isLibraryPopupOpen, setIsLibraryPopupOpen] = useState(false);
  const [isTemplatePopupOpen, setIsTemplatePopupOpen] = useState(false);
  const [isHistoryDrawerOpen, setIsHistoryDrawerOpen] = useState(false);
  const [isZelkMenuOpen, setIsZelkMenuOpen] = useState(false);
  const [anchors, setAnchors] = useState<Record<RailPopupName | 'addNode', PlainRect | null>>({
    library: null,
    template: null,
    history: null,
    zelkMenu: null,
    addNode: null,
  });
  const [isSaveStatusExpanded, setIsSaveStatusExpanded] = useState(false);
  const [isPresetManagerOpen, setIsPresetManagerOpen] = useState(false);
  const [presetManagerAnchor, setPresetManagerAnchor] = useState<PlainRect | null>(null);
  const [isShortcutOpen, setIsShortcutOpen] = useState(false);
  const [shortcutTab, setShortcutTab] = useState<ShortcutTab>('save');
  const [isChangelogOpen, setIsChangelogOpen] = useState(false);
  const [isLogsOpen, setIsLogsOpen] = useState(false);

  const refs = {
    toolbarRail: useRef<HTMLDivElement>(null),
    addNodeButton: useRef<HTMLButtonElement>(null),
    libraryButton: useRef<HTMLButtonElement>(null),
    templateButton: useRef<HTMLButtonElement>(null),
    historyButton: useRef<HTMLButtonElement>(null),
    zelkMenuButton: useRef<HTMLButtonElement>(null),
    addNodePanel: useRef<HTMLDivElement>(null),
    libraryPopup: useRef<HTMLDivElement>(null),
    templatePopup: useRef<HTMLDivElement>(null),
    historyPopup: useRef<HTMLDivElement>(null),
    zelkMenu: useRef<HTMLDivElement>(null),
    avatarInput: useRef<HTMLInputElement>(null),
    libraryUploadInput: useRef<HTMLInputElement>(null),
  };
  const { addNodeButton, libraryButton, templateButton, historyButton, zelkMenuButton } = refs;
  const { addNodePanel, libraryPopup, templatePopup, historyPopup, zelkMenu } = refs;
  const popupRefs = useMemo(
    () => [addNodePanel, libraryPopup, templatePopup, historyPopup, zelkMenu],
    [addNodePanel, libraryPopup, templatePopup, historyPopup, zelkMenu],
  );
  const railButtonRefs = useMemo(
    () => [addNodeButton, libraryButton, templateButton, historyButton, zelkMenuButton],
    [addNodeButton, libraryButton, templateButton, historyButton, zelkMenuButton],
  );

  const setShowNodePanel = useCallback(
    (open: boolean) =>
      updateInteraction((state) =>
        state.isAddNodePanelOpen === open ? state : { ...state, isAddNodePanelOpen: open },
      ),
    [updateInteraction],
  );
  const hasBlockingModal = hasBlockingDialog || isLogsOpen;
  const { closeFloatingPopups, openPresetManager } = useFloatingPopups({
    popupRefs,
    railButtonRefs,
    presetManagerAnchor,
    assetPopupAnchor: anchors.library,
    hasBlockingModal,
    setShowNodePanel,
    setIsLibraryPopupOpen,
    setIsTemplatePopupOpen,
    setIsHistoryDrawerOpen,
    setIsZelkMenuOpen,
    setIsPresetManagerOpen,
    setIsSettingsSidebarOpen,
    setPresetManagerAnchor,
  });

  const railPopupOpen: Record<RailPopupName | 'addNode', boolean> = {
    library: isLibraryPopupOpen,
    template: isTemplatePopupOpen,
    history: isHistoryDrawerOpen,
    zelkMenu: isZelkMenuOpen,
    addNode: args.isAddNodePanelOpen,
  };
  const railButtonOf: Record<RailPopupName | 'addNode', RefObject<HTMLButtonElement | null>> = {
    library: libraryButton,
    template: templateButton,
    history: historyButton,
    zelkMenu: zelkMenuButton,
    addNode: addNodeButton,
  };
  const openerOf: Record<RailPopupName | 'addNode', (open: boolean) => void> = {
    library: setIsLibraryPopupOpen,
    template: setIsTemplatePopupOpen,
    history: setIsHistoryDrawerOpen,
    zelkMenu: setIsZelkMenuOpen,
    addNode: setShowNodePanel,
  };

  /** Every other popup closes, then this one opens anchored at its rail button. */
  const openRailPopup = (name: RailPopupName | 'addNode') => {
    closeFloatingPopups();
    setIsSettingsSidebarOpen(false);
    if (name === 'history') setIsProjectSidebarOpen(false);
    if (name === 'zelkMenu') setIsSaveStatusExpanded(false);
    const anchor = rectOf(railButtonOf[name]);
    setAnchors((current) => ({ ...current, [name]: anchor }));
    openerOf[name](true);
  };

  /** A rail button: every other popup closes, then its own opens at the button or stays closed. */
  const toggleRail = (name: RailPopupName | 'addNode') => {
    // a blocking dialog covers the rail; a key press must not open a popup under it either
    if (hasBlockingModal) return;
    if (railPopupOpen[name]) {
      closeFloatingPopups();
      setIsSettingsSidebarOpen(false);
      if (name === 'history') setIsProjectSidebarOpen(false);
      if (name === 'zelkMenu') setIsSaveStatusExpanded(false);
      return;
    }
    openRailPopup(name);
  };

  const toggleProjects = () => {
    setIsSettingsSidebarOpen(false);
    setIsHistoryDrawerOpen(false);
    closeFloatingPopups();
    setIsProjectSidebarOpen((open) => !open);
  };
  const toggleSettings = () => {
    closeFloatingPopups();
    setIsProjectSidebarOpen(false);
    setIsHistoryDrawerOpen(false);
    setIsSettingsSidebarOpen((open) => !open);
  };
  const toggleImmersive = () => setIsImmersive((on) => !on);

  /** A click on the stage closes the project sidebar and the history popup. */
  const onStageClick = useCallback(() => {
    setIsProjectSidebarOpen(false);
    setIsHistoryDrawerOpen(false);
  }, []);
  /** A background click that cleared the selection also closes the rail's add-node panel. */
  const onSelectionClearedByClick = useCallback(() => setShowNodePanel(false), [setShowNodePanel]);

  const closeZelkMenu = useCallback(() => setIsZelkMenuOpen(false), []);
  // a dialog opens over a clear canvas: no popup or panel stays open beside it
  const openingDialog = (open: () => void) => () => {
    closeFloatingPopups();
    open();
  };
  /** The shortcut dialog on one of its tabs: the bottom bar's shortcut button opens the list itself. */
  const openShortcuts = useCallback(
    (tab: ShortcutTab = 'save') => {
      closeFloatingPopups();
      setShortcutTab(tab);
      setIsShortcutOpen(true);
    },
    [closeFloatingPopups],
  );
  const menuEntries = {
    ...accountMenuEntries(closeZelkMenu),
    onOpenProjectLock: closingMenuFirst(closeZelkMenu, openingDialog(args.openProjectLockModal)),
    onOpenSettings: closingMenuFirst(
      closeZelkMenu,
      openingDialog(() => setIsInterfaceSettingsOpen(true)),
    ),
    onOpenShortcuts: closingMenuFirst(closeZelkMenu, () => openShortcuts('save')),
    onOpenLogs: closingMenuFirst(
      closeZelkMenu,
      openingDialog(() => setIsLogsOpen(true)),
    ),
    onAbout: closingMenuFirst(
      closeZelkMenu,
      openingDialog(() => setIsChangelogOpen(true)),
    ),
  };

  /** The exit dialog's "configure the path": the account menu opens with its save settings expanded. */
  const openSaveSettingsMenu = () => {
    setIsSettingsSidebarOpen(false);
    setShowNodePanel(false);
    setIsLibraryPopupOpen(false);
    setIsTemplatePopupOpen(false);
    setIsHistoryDrawerOpen(false);
    const anchor = rectOf(zelkMenuButton);
    setAnchors((current) => ({ ...current, zelkMenu: anchor }));
    setIsSaveStatusExpanded(true);
    setIsZelkMenuOpen(true);
  };

  // measured only while the panel is open: a measure on every root render lays the page out each keystroke
  const interfaceSettingsCentre = isInterfaceSettingsOpen ? (interfaceSettingsPoint ?? stageCentre()) : null;
  const startInterfaceSettingsDrag = (event: ReactMouseEvent<HTMLElement>) => {
    if (event.button !== 0) return;
    event.preventDefault();
    const start = { x: event.clientX, y: event.clientY };
    const centre = interfaceSettingsPoint ?? stageCentre();
    setInterfaceSettingsPoint(centre);
    const onMove = (move: MouseEvent) =>
      setInterfaceSettingsPoint({ x: centre.x + move.clientX - start.x, y: centre.y + move.clientY - start.y });
    const onUp = () => {
      window.removeEventListener('mousemove', onMove);
      window.removeEventListener('mouseup', onUp);
    };
    window.addEventListener('mousemove', onMove);
    window.addEventListener('mouseup', onUp);
  };

  return {
    refs,
    isImmersive,
    isProjectSidebarOpen,
    setIsProjectSidebarOpen,
    isSettingsSidebarOpen,
    setIsSettingsSidebarOpen,
    isLanguageOpen,
    setIsLanguageOpen,
    isInterfaceSettingsOpen,
    setIsInterfaceSettingsOpen,
    interfaceSettingsCentre,
    startInterfaceSettingsDrag,
    isLibraryPopupOpen,
    isTemplatePopupOpen,
    isHistoryDrawerOpen,
    isZelkMenuOpen,
    anchors,
    isSaveStatusExpanded,
    setIsSaveStatusExpanded,
    isPresetManagerOpen,
    presetManagerAnchor,
    isShortcutOpen,
    setIsShortcutOpen,
    shortcutTab,
    openShortcuts,
    isChangelogOpen,
    setIsChangelogOpen,
    isLogsOpen,
    setIsLogsOpen,
    hasBlockingModal,
    closeFloatingPopups,
    openPresetManager,
    setShowNodePanel,
    toggleRail,
    openRailPopup,
    toggleProjects,
    toggleSettings,
    toggleImmersive,
    onStageClick,
    onSelectionClearedByClick,
    menuEntries,
    closeZelkMenu,
    openSaveSettingsMenu,
  };
}

export type ChromeState = ReturnType<typeof useChromeState>;
