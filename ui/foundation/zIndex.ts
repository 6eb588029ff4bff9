// The stacking ladder: every z-index the interface uses, lowest first.

export const Z_INDEX = {
  /** the stage below the canvas controls; inside it the overlays stand over the world layer */
  stage: 0,
  marquee: 50,
  alignmentGuides: 95,
  selectionToolbar: 100,
  /** the minimap and canvas toolbar at the bottom left, under the connection menu */
  canvasControls: 50,
  connectionMenu: 100,
  /** node cards in the world layer; the selected ones above the others */
  nodeCard: 1,
  selectedNodeCard: 2,
  /** a card whose note is open, above every other card: its text box and marks reach over its neighbours */
  noteOpenNodeCard: 3,
  /** a node's note overlay above its card */
  nodeNoteOverlay: 90,
  /** the progress of a node's generation, over its media inside the card */
  nodeGenerationOverlay: 30,
  /** the prompt bar under its node, over everything else in the card */
  inlinePromptBar: 95,
  /** the log window's backdrop and the window itself */
  runtimeLogsBackdrop: 120,
  runtimeLogsWindow: 121,
  /** the chrome around the canvas: header, rail and double-click menu beside the canvas controls */
  workspaceHeader: 50,
  toolbarRail: 50,
  addNodeMenu: 50,
  /** the rail's popups and its add-node panel, under the project sidebar */
  railPopup: 97,
  projectSidebar: 100,
  /** library browsers, then the detail and small dialogs (lock, unlock, template save) */
  browserModalBackdrop: 110,
  browserModal: 111,
  smallDialogBackdrop: 120,
  smallDialog: 121,
  /** the interface-settings panel and the settings sidebar over its transparent backdrop */
  interfaceSettingsBackdrop: 9999,
  interfaceSettingsPanel: 10000,
  settingsSidebarBackdrop: 10000,
  settingsSidebar: 10001,
  presetManagerBackdrop: 10020,
  presetManager: 10030,
  dragPreviewCard: 99998,
  /** the media workbench, its clip editor on top */
  mediaWorkbench: 10010,
  /** shortcut and changelog dialogs */
  infoDialog: 10020,
  mediaWorkbenchPopover: 10040,
  cropEditor: 10050,
  /** the audio node's workbench: over the account bar, which covers its close button in a small window */
  audioWorkbench: 100050,
  /** the review desk: over the account bar and the runtime notice, under the exit confirmation */
  reviewStage: 100050,
  /** the account bar, the runtime notice card: above everything of the workspace */
  accountBar: 100000,
  runtimeNotice: 100000,
  accountPanel: 100002,
  storyboardEditor: 100050,
  /** a lost session must be recoverable while the storyboard editor covers the window */
  sessionRecovery: 100060,
  /** a card's trusted-asset panel, drawn over the page next to its badge */
  trustedAssetPanel: 100070,
  /** the prompt bar drawn on the page body, and the popovers of every prompt bar above it */
  floatingPromptBar: 100072,
  promptBarPopover: 100075,
  /** a prompt reference's hover preview and the reference menu: over everything of the page */
  referenceHoverPreview: 100080,
  promptReferenceMenu: 100090,
  /** the exit confirmation holds the window's close: above every other dialog */
  exitConfirm: 100100,
  /** toasts report the outcome of actions taken inside dialogs, so they stand above all of them */
  toast: 100200,
  /** the trim editor's panel, above the media workbench it is shown in */
  videoTrimEditor: 10040,
  /** the storyboard board's layer popover, drawn in the body above the editor */
  storyboardLayerPopover: 100055,
  /** the storyboard editor's prompt dialog: above the popover it is asked from */
  storyboardPromptDialog: 100058,
  /** the assistant panel and its round button, beside the chrome around the canvas */
  copilotSidebar: 50,
  agentToggleButton: 50,
} as const;
