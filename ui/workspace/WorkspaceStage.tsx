// The canvas column as the root draws it: the connection menu, the bottom-left controls and the
// stage with its overlays and world layer. Wiring only: the parts live in chrome/stage.
import { useCallback, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { downstreamTypesForSources } from '../agent/nodeLinkRules';
import { AlignmentGuides } from '../chrome/stage/AlignmentGuides';
import { CanvasStage } from '../chrome/stage/CanvasStage';
import { CanvasToolbar } from '../chrome/stage/CanvasToolbar';
import { BatchConnectPreview, PendingConnectionCurve } from '../chrome/stage/ConnectionCurves';
import { connectionMenuPlacement } from '../chrome/stage/connectionMenu';
import { EdgeLayer } from '../chrome/stage/EdgeLayer';
import { GroupFrames } from '../chrome/stage/GroupFrames';
import { MarqueeRectangle } from '../chrome/stage/MarqueeRectangle';
import { Minimap } from '../chrome/stage/Minimap';
import { MultiSelectionToolbar } from '../chrome/stage/MultiSelectionToolbar';
import { NodeCardLayer } from '../chrome/stage/NodeCardLayer';
import { NodeTypeChooser } from '../chrome/stage/NodeTypeChooser';
import { SelectionDragFrame } from '../chrome/stage/SelectionDragFrame';
import { stageLabels } from '../chrome/stage/stageLabels';
import { useViewCulling } from '../chrome/stage/useViewCulling';
import { WorldLayer } from '../chrome/stage/WorldLayer';
import { EmptyCanvasHint } from '../chrome/EmptyCanvasHint';
import { NodePointerProvider } from '../node-card/pointer/NodePointerProvider';
import { NodeUploadProvider } from './media/NodeUploadProvider';
import { zoomedStyle } from '../chrome/chromeLayout';
import { UI_GOLDEN_RATIO } from '../chrome/uiPreferences';
import { Z_INDEX } from '../foundation/zIndex';
import type { ArrangeMode, StageClientRect } from '../canvas/geometry';
import type { CanvasEdge, CanvasNode } from '../canvas/model';
import type { CanvasWorkspaceApi } from './state/useCanvasWorkspace';
import type { StageChromeCallbacks } from './state/useCanvasStage';

/** Nodes that can be drawn: a record with an id seen once and a finite centre. */
export function drawableNodes(nodes: readonly CanvasNode[]): CanvasNode[] {
  const seen = new Set<string>();
  return nodes.filter((node) => {
    if (typeof node !== 'object' || node === null || typeof node.id !== 'string' || seen.has(node.id)) return false;
    if (!Number.isFinite(node.x) || !Number.isFinite(node.y)) return false;
    seen.add(node.id);
    return true;
  });
}

export interface WorkspaceStageProps extends StageChromeCallbacks {
  workspace: CanvasWorkspaceApi;
  /** Drawn in the canvas column above the stage (chrome that is not part of the stage). */
  children?: ReactNode;
  /** The canvas controls' shortcut button (the help dialogs belong to the chrome). */
  onOpenShortcuts?(): void;
  /**
   * Nothing of the project is drawn (cards, edges, groups, minimap): a locked project waits for its
   * password, and a prompt over readable cards would not keep them private.
   */
  isCanvasHidden?: boolean;
}

export function WorkspaceStage({
  workspace,
  children,
  onStageClick,
  onSelectionClearedByClick,
  onOpenPresetManager,
  onOpenShortcuts,
  isCanvasHidden = false,
}: WorkspaceStageProps) {
  const { t, document, ui, interaction: interactionApi, stage, editing } = workspace;
  const { interaction } = interactionApi;
  const { view, actions, cardShared, operations, getNodeWidth, getNodeHeight } = stage;
  const stageRef = useRef<HTMLDivElement>(null);
  const { bindStage } = editing.shortcuts;
  const { bindStageElement, setChromeCallbacks } = stage;
  // the wheel and pinch listeners must not be passive, so they hang on the element itself
  useLayoutEffect(() => {
    bindStage(stageRef.current);
    bindStageElement(stageRef.current);
    return () => {
      bindStage(null);
      bindStageElement(null);
    };
  }, [bindStage, bindStageElement]);
  useLayoutEffect(() => {
    setChromeCallbacks({ onStageClick, onSelectionClearedByClick, onOpenPresetManager });
  }, [setChromeCallbacks, onStageClick, onSelectionClearedByClick, onOpenPresetManager]);
  const [stageRect, setStageRect] = useState<StageClientRect | null>(null);
  const setStageSize = document.set.stageSize;
  const onStageRect = useCallback(
    (rect: StageClientRect) => {
      setStageRect(rect);
      setStageSize({ width: rect.width, height: rect.height });
    },
    [setStageSize],
  );
  const labels = useMemo(() => stageLabels(t), [t]);
  const nodes = useMemo(() => (isCanvasHidden ? [] : drawableNodes(document.nodes)), [document.nodes, isCanvasHidden]);
  const { pan, zoom } = document;
  const isLight = view.canvasTheme === 'light';
  const preferences = ui.uiPreferences;
  const { sizeConfig, addNodePanel, minimap } = ui.uiSizes;
  const controlsZoom = (ui.uiSizes.chromeZoom / UI_GOLDEN_RATIO) * preferences.bottom_toolbar_scale;

  const menu = interaction.connectMenu;
  const offeredTypes = useMemo(() => {
    if (!menu?.isOpen) return [];
    const byId = new Map(document.nodes.map((node) => [node.id, node]));
    const sources = menu.sourceIds && menu.sourceIds.length > 0 ? menu.sourceIds : [menu.source];
    return downstreamTypesForSources(sources.flatMap((id) => byId.get(id)?.type ?? []));
  }, [menu, document.nodes]);
  const menuPlacement =
    menu?.isOpen &&
    connectionMenuPlacement({
      menu,
      pan,
      zoom,
      window: { width: window.innerWidth, height: window.innerHeight },
      panel: addNodePanel,
      entries: offeredTypes.length,
      popupPadding: preferences.popup_padding,
    });

  const onArrange = (mode: ArrangeMode) => view.onArrange(mode);
  const culling = useViewCulling({
    nodes,
    view: { pan, zoom, width: stageRect?.width ?? 0, height: stageRect?.height ?? 0 },
    alwaysDrawn: {
      selected: interaction.selectedNodeIds,
      boxSelected: interaction.boxSelectedNodeIds,
      openNotes: interaction.openNoteIds,
    },
    getNodeWidth,
    getNodeHeight,
  });

  return (
    <div className="relative flex flex-1 flex-col overflow-hidden">
      {menuPlacement && (
        <NodeTypeChooser
          className="settings-scroll-area absolute overflow-y-auto"
          style={{
            left: menuPlacement.left,
            top: menuPlacement.top,
            width: menuPlacement.width,
            maxHeight: menuPlacement.maxHeight,
            borderRadius: preferences.popup_border_radius,
            zIndex: Z_INDEX.connectionMenu,
          }}
          isLight={isLight}
          title={labels.chooserTitle}
          labels={labels.chooser}
          availableOptions={offeredTypes}
          titleFontSize={addNodePanel.titleFontSize}
          fontSize={addNodePanel.itemFontSize}
          iconBoxSize={addNodePanel.iconBoxSize}
          iconSize={addNodePanel.iconSize}
          onSelect={(type) => operations.onCreateNodeFromConnection?.(type)}
          onClose={() => interactionApi.updateInteraction({ connectMenu: null })}
        />
      )}
      <div
        className="absolute flex flex-col gap-2"
        style={{
          ...zoomedStyle(controlsZoom, 'left bottom'),
          left: CONTROLS_INSET * controlsZoom,
          bottom: CONTROLS_INSET * controlsZoom,
          zIndex: Z_INDEX.canvasControls,
          // backwards, not both: a finished animation that still fills keeps the group on its own
          // compositor layer, and every pan frame then re-layers all cards against it
          animation: 'slideInLeft 240ms ease-out backwards',
        }}
      >
        {view.showMinimap && (
          <Minimap
            nodes={nodes}
            pan={pan}
            scale={zoom}
            canvasRef={stageRef}
            onNavigate={view.onMinimapNavigate}
            mapWidth={minimap.width}
            mapHeight={minimap.height}
            isLight={isLight}
            getNodeWidth={getNodeWidth}
            getNodeHeight={getNodeHeight}
          />
        )}
        <CanvasToolbar
          isLight={isLight}
          showMinimap={view.showMinimap}
          showGridSnap={view.alignmentSnap}
          scale={zoom}
          canvasTheme={view.canvasTheme}
          labels={labels.controls}
          onToggleMinimap={view.onToggleMinimap}
          onToggleGridSnap={view.onToggleGridSnap}
          onScaleChange={view.onScaleChange}
          onZoomOut={view.onZoomOut}
          onZoomIn={view.onZoomIn}
          onResetZoom={view.onResetZoom}
          onFitToScreen={view.onFitToScreen}
          onToggleCanvasTheme={view.onToggleCanvasTheme}
          onOpenShortcuts={onOpenShortcuts ?? operations.onOpenShortcuts}
        />
      </div>
      {children}
      <CanvasStage
        stageRef={stageRef}
        pan={pan}
        zoom={zoom}
        isLight={isLight}
        dotOpacity={preferences.dot_opacity}
        dotSize={preferences.dot_size}
        dotSpacing={preferences.dot_spacing}
        handlers={operations.handlers ?? {}}
        onStageRect={onStageRect}
      >
        <EmptyCanvasHint
          isVisible={nodes.length === 0 && !isCanvasHidden}
          isLight={isLight}
          zoom={preferences.empty_state_zoom}
          doubleClickLabel={labels.doubleClick}
          zelkLabel={labels.zelk}
        />
        <MarqueeRectangle box={interaction.marquee} isLight={isLight} />
        <AlignmentGuides guides={view.alignmentGuides} pan={pan} scale={zoom} />
        <MultiSelectionToolbar
          selectedIds={interaction.selectedNodeIds}
          nodes={nodes}
          pan={pan}
          scale={zoom}
          getNodeWidth={getNodeWidth}
          getNodeHeight={getNodeHeight}
          isLight={isLight}
          showColorPicker={interaction.isColorPickerOpen}
          labels={labels.toolbar}
          onGroupToggle={operations.onGroupToggle}
          onToggleColorPicker={actions.onToggleColorPicker}
          onColorChange={operations.onColorChange}
          onBatchConnectMouseDown={(event) =>
            operations.onBatchConnectMouseDown?.(event, stageRef.current?.getBoundingClientRect() ?? null)
          }
          onBatchDownload={operations.onBatchDownload}
          onCopySelection={operations.onCopySelection}
          onArrange={onArrange}
        />
        <WorldLayer
          pan={pan}
          zoom={zoom}
          isLight={isLight}
          svg={
            <>
              <EdgeLayer
                nodes={nodes}
                edges={isCanvasHidden ? NO_EDGES : document.edges}
                selectedNodeIds={interaction.selectedNodeIds}
                boxSelectedEdgeIds={interaction.boxSelectedEdgeIds}
                getNodeWidth={getNodeWidth}
                onDeleteEdge={operations.onDeleteEdge ?? ignoreEdgeDelete}
              />
              <PendingConnectionCurve edge={interaction.pendingConnection} />
              <BatchConnectPreview
                batchConnect={interaction.batchConnection}
                targetId={interaction.batchConnectionTargetId}
                nodes={nodes}
                pan={pan}
                scale={zoom}
                stageRect={stageRect}
                getNodeWidth={getNodeWidth}
                getNodeHeight={getNodeHeight}
              />
            </>
          }
        >
          <SelectionDragFrame
            nodeIds={interaction.boxSelectedNodeIds}
            nodes={nodes}
            isLight={isLight}
            nodeBorderRadius={sizeConfig.nodeBorderRadius}
            getNodeWidth={getNodeWidth}
            getNodeHeight={getNodeHeight}
            onMouseDown={operations.onSelectionFrameMouseDown}
          />
          <GroupFrames
            nodes={nodes}
            getNodeWidth={getNodeWidth}
            getNodeHeight={getNodeHeight}
            nodeBorderRadius={sizeConfig.nodeBorderRadius}
            isLight={isLight}
            editingGroupId={interaction.groupNameEdit?.groupId ?? null}
            labels={labels.groupFrames}
            onStartEditingGroup={operations.onStartEditingGroup}
            onCommitGroupName={operations.onCommitGroupName}
            onSaveTemplate={actions.onSaveTemplate}
            onUngroup={operations.onUngroup}
          />
          <NodePointerProvider root={stage.pointerRoot}>
            <NodeUploadProvider root={workspace.media.uploadRoot}>
              <NodeCardLayer
                nodes={nodes}
                selectedNodeIds={interaction.selectedNodeIds}
                editingGroupId={interaction.editingGroupId}
                openNoteIds={interaction.openNoteIds}
                hiddenNoteControlIds={interaction.hiddenNoteControlIds}
                shared={cardShared}
                culling={culling}
              />
            </NodeUploadProvider>
          </NodePointerProvider>
        </WorldLayer>
      </CanvasStage>
    </div>
  );
}

const ignoreEdgeDelete = () => undefined;
const NO_EDGES: readonly CanvasEdge[] = [];
/** The bottom-left controls' distance from the stage's corner; it scales with them. */
const CONTROLS_INSET = 16;
