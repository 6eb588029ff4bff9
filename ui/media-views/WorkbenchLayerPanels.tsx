// The drawing parts of the workbench on screen: the left tools, the right layer panel and the live
// view of the layers over the picture.
import {
  Brush,
  ChevronLeft,
  ChevronRight,
  Eraser,
  Eye,
  EyeOff,
  Hand,
  Layers,
  MousePointer2,
  Palette,
  Plus,
  Redo2,
  Save,
  Square,
  Trash2,
  Undo2,
  Video,
} from 'lucide-react';
import { memo, useState, type DragEvent, type ReactNode } from 'react';
import { TEST_IDS } from '../foundation/testIds';
import { BASE_ENTRY, doodleStrokeToPath, isLayerPicture, MEDIA_DRAW, type Surface } from './mediaLayers';
import type { MediaDrawTool } from './useMediaDrawing';
import type { MediaWorkbench } from './useMediaWorkbench';
import type { DoodleLayer, MediaDrawStroke } from '../canvas/records/drawing';

const panel = 'rounded-xl border border-white/15 bg-neutral-900/85 text-white shadow-xl backdrop-blur';
const toolButton =
  'flex h-8 w-full items-center gap-1.5 rounded-lg px-2 text-[12px] whitespace-nowrap text-white/90 hover:bg-white/15 aria-pressed:bg-blue-600';
const SELECTION_BLUE = '#3b82f6';

export function LeftTools({ workbench }: { workbench: MediaWorkbench }) {
  const [shown, setShown] = useState(true);
  const { layers, commitLayersIntoImage } = workbench;
  const { drawing } = layers;
  if (!shown) {
    return (
      <button
        type="button"
        className={`${panel} absolute top-1/2 left-4 flex h-9 w-9 -translate-y-1/2 items-center justify-center`}
        title="显示左侧工具"
        aria-label="显示左侧工具"
        onClick={() => setShown(true)}
      >
        <ChevronRight size={16} />
      </button>
    );
  }
  const pick = (tool: MediaDrawTool) => {
    drawing.setTool(tool);
    void layers.setDrawMode(true);
  };
  const tool = (id: MediaDrawTool, label: string, icon: ReactNode) => (
    <button
      type="button"
      className={toolButton}
      aria-pressed={drawing.isDrawMode && drawing.tool === id}
      onClick={() => pick(id)}
    >
      {icon}
      {label}
    </button>
  );
  return (
    <div className={`${panel} absolute top-1/2 left-4 flex w-36 -translate-y-1/2 flex-col gap-0.5 p-1.5`}>
      {tool('select', '选择 / 框选', <MousePointer2 size={14} />)}
      {tool('pen', '画笔', <Brush size={14} />)}
      <button
        type="button"
        className={toolButton}
        aria-pressed={!drawing.isDrawMode}
        onClick={() => void layers.setDrawMode(false)}
      >
        <Hand size={14} />
        拖动画面
      </button>
      <label className="flex items-center gap-1.5 px-2 py-1 text-[11px] text-white/70">
        <span className="whitespace-nowrap">{Math.round(drawing.drawOpacity * 100)}%</span>
        <input
          type="range"
          aria-label="不透明度"
          min={10}
          max={100}
          value={Math.round(drawing.drawOpacity * 100)}
          onChange={(event) => drawing.setDrawOpacity(Number(event.target.value) / 100)}
          className="w-full"
        />
      </label>
      {tool('eraser', '擦除', <Eraser size={14} />)}
      {tool('rect', '画矩形框', <Square size={14} />)}
      <button type="button" className={toolButton} onClick={drawing.undoMediaStroke}>
        <Undo2 size={14} />
        撤销
      </button>
      <button type="button" className={toolButton} onClick={drawing.redoMediaStroke}>
        <Redo2 size={14} />
        重做
      </button>
      <button type="button" className={toolButton} onClick={layers.clearActiveWorkbenchLayer}>
        <Trash2 size={14} />
        清空当前图层
      </button>
      <button type="button" className={toolButton} onClick={() => void commitLayersIntoImage()}>
        <Save size={14} />
        保存当前图层
      </button>
      <div className="relative">
        <button
          type="button"
          className={toolButton}
          aria-expanded={drawing.isMediaColorMenuOpen}
          onClick={() => drawing.setIsMediaColorMenuOpen(!drawing.isMediaColorMenuOpen)}
        >
          <Palette size={14} />
          颜色
          <span
            className="ml-auto h-3 w-3 rounded-full border border-white/40"
            style={{ background: drawing.drawColor }}
          />
        </button>
        {drawing.isMediaColorMenuOpen && (
          <div className={`${panel} absolute top-0 left-full ml-2 flex items-center gap-1.5 p-2`}>
            {MEDIA_DRAW.colors.map((color) => (
              <button
                key={color}
                type="button"
                aria-label={color}
                className="h-5 w-5 rounded-full border border-white/40"
                style={{ background: color }}
                onClick={() => drawing.setDrawColor(color)}
              />
            ))}
            <label className="flex items-center gap-1 text-[11px] whitespace-nowrap">
              自定义
              <input
                type="color"
                value={drawing.drawColor}
                onChange={(event) => drawing.setDrawColor(event.target.value)}
                className="h-5 w-6 bg-transparent"
              />
            </label>
          </div>
        )}
      </div>
      <button
        type="button"
        className={toolButton}
        title="隐藏左侧工具"
        aria-label="隐藏左侧工具"
        onClick={() => setShown(false)}
      >
        <ChevronLeft size={14} />
      </button>
    </div>
  );
}

function LayerTile({
  entry,
  layer,
  workbench,
  baseAddress,
}: {
  entry: string;
  layer: DoodleLayer | undefined;
  workbench: MediaWorkbench;
  baseAddress: string;
}) {
  const { layers } = workbench;
  const isBase = entry === BASE_ENTRY;
  const active = isBase ? layers.activeLayerId === null : layers.activeLayerId === entry;
  const onDrop = (event: DragEvent) => {
    event.preventDefault();
    void layers.moveWorkbenchLayer(entry);
  };
  return (
    <div
      role="button"
      tabIndex={0}
      data-testid={TEST_IDS.mediaWorkbenchLayerTile}
      data-layer-id={entry}
      title={isBase ? '原始素材' : layer?.name}
      draggable={!isBase}
      onDragStart={(event) => {
        layers.startLayerDrag(entry);
        event.dataTransfer.effectAllowed = 'move';
      }}
      onDragOver={(event) => event.preventDefault()}
      onDrop={onDrop}
      onClick={() => void layers.selectWorkbenchEntry(entry)}
      className={`relative aspect-square w-full shrink-0 overflow-hidden rounded-lg border-2 bg-neutral-800 ${active ? 'border-sky-400' : 'border-white/10'}`}
      style={layer && !layer.visible ? { opacity: 0.45 } : undefined}
    >
      {isBase ? (
        workbench.mode === 'video' ? (
          <Video size={22} className="m-auto h-full opacity-60" />
        ) : (
          <img src={baseAddress} alt="" draggable={false} className="h-full w-full object-contain" />
        )
      ) : layer && isLayerPicture(layer.dataUrl) ? (
        <img src={layer.dataUrl} alt="" draggable={false} className="h-full w-full object-contain" />
      ) : (
        <span className="flex h-full items-center justify-center text-[11px] text-white/70">{layer?.name}</span>
      )}
      {layer && (
        <button
          type="button"
          className="absolute top-1 right-1 rounded bg-black/60 p-0.5"
          title={layer.visible ? '隐藏图层' : '显示图层'}
          aria-label={layer.visible ? '隐藏图层' : '显示图层'}
          onClick={(event) => {
            event.stopPropagation();
            void layers.toggleWorkbenchLayerVisible(layer.id);
          }}
        >
          {layer.visible ? <Eye size={12} /> : <EyeOff size={12} />}
        </button>
      )}
    </div>
  );
}

export function LayerPanel({ workbench, baseAddress }: { workbench: MediaWorkbench; baseAddress: string }) {
  const [shown, setShown] = useState(true);
  const { layers } = workbench;
  const toggle = (
    <button
      type="button"
      data-testid={TEST_IDS.mediaWorkbenchRightToggle}
      className="flex h-7 w-7 items-center justify-center rounded-lg hover:bg-white/15"
      title={shown ? '隐藏右侧图层' : '显示右侧图层'}
      aria-label={shown ? '隐藏右侧图层' : '显示右侧图层'}
      onClick={() => setShown(!shown)}
    >
      {shown ? <ChevronRight size={14} /> : <Layers size={14} />}
    </button>
  );
  if (!shown) return <div className={`${panel} absolute top-1/2 right-4 -translate-y-1/2 p-1`}>{toggle}</div>;
  const byId = new Map(layers.layers.map((layer) => [layer.id, layer]));
  return (
    <div className={`${panel} absolute top-1/2 right-4 flex w-32 -translate-y-1/2 flex-col gap-1.5 p-2 text-[12px]`}>
      <div className="flex items-center justify-between">
        <span className="font-medium">图层</span>
        {toggle}
      </div>
      <button
        type="button"
        className="flex h-7 items-center justify-center gap-1 rounded-lg bg-white/10 hover:bg-white/20"
        onClick={() => void layers.createWorkbenchLayer()}
      >
        <Plus size={13} />
        新建图层
      </button>
      <div className="flex flex-col gap-1.5 overflow-y-auto" style={{ maxHeight: 'min(486px, 70vh)' }}>
        {layers.workbenchLayerOrder.map((entry) => (
          <LayerTile
            key={entry}
            entry={entry}
            layer={byId.get(entry)}
            workbench={workbench}
            baseAddress={baseAddress}
          />
        ))}
      </div>
      <button
        type="button"
        className="flex h-8 items-center justify-center rounded-lg bg-red-500/20 hover:bg-red-500/40"
        title="删除当前图层，也可以把图层拖到这里删除"
        aria-label="删除当前图层，也可以把图层拖到这里删除"
        onDragOver={(event) => event.preventDefault()}
        onDrop={(event) => {
          event.preventDefault();
          void layers.deleteWorkbenchLayer(layers.takeDraggedLayer());
        }}
        onClick={() => void layers.deleteWorkbenchLayer(layers.activeLayerId)}
      >
        <Trash2 size={14} />
      </button>
    </div>
  );
}

/** One finished stroke; its path is only rebuilt when the stroke itself changes. */
const StrokePath = memo(function StrokePath({ stroke, halo }: { stroke: MediaDrawStroke; halo: number }) {
  const d = doodleStrokeToPath(stroke.points, stroke.kind === 'rect');
  const shared = { d, fill: 'none', strokeLinecap: 'round', strokeLinejoin: 'round' } as const;
  return (
    <>
      {halo > 0 && <path {...shared} stroke={SELECTION_BLUE} strokeWidth={stroke.size + 8} opacity={halo} />}
      <path {...shared} stroke={stroke.color} strokeWidth={stroke.size} opacity={stroke.opacity} />
    </>
  );
});

interface StrokeGroupProps {
  strokes: readonly MediaDrawStroke[];
  selectedId: string | null;
  selectedIds: readonly string[];
}

const sameGroup = (a: StrokeGroupProps, b: StrokeGroupProps) =>
  a.selectedId === b.selectedId &&
  a.selectedIds === b.selectedIds &&
  a.strokes.length === b.strokes.length &&
  a.strokes.every((stroke, index) => stroke === b.strokes[index]);

/** The strokes before the one in progress: skipped as a whole while only the last one grows. */
const StrokeGroup = memo(function StrokeGroup({ strokes, selectedId, selectedIds }: StrokeGroupProps) {
  const selected = new Set(selectedIds);
  return strokes.map((stroke) => (
    <StrokePath
      key={stroke.id}
      stroke={stroke}
      halo={stroke.id === selectedId ? 0.32 : selected.has(stroke.id) ? 0.24 : 0}
    />
  ));
}, sameGroup);

export interface LayerLiveViewProps {
  layers: readonly DoodleLayer[];
  order: readonly string[];
  activeLayerId: string | null;
  isDrawMode: boolean;
  strokes: readonly MediaDrawStroke[];
  surface: Surface;
  selectedId: string | null;
  selectedIds: readonly string[];
  selectionRect: { x: number; y: number; width: number; height: number } | null;
}

/** The layers over the picture box, the list's first in front, and the active layer's strokes live. */
export function LayerLiveView(props: LayerLiveViewProps) {
  const byId = new Map(props.layers.map((layer) => [layer.id, layer]));
  const drawingOnActive = props.isDrawMode && props.strokes.length > 0;
  const pictures = props.order
    .filter((entry) => entry !== BASE_ENTRY)
    .map((entry) => byId.get(entry))
    .filter((layer): layer is DoodleLayer => !!layer && layer.visible && isLayerPicture(layer.dataUrl))
    .filter((layer) => !(drawingOnActive && layer.id === props.activeLayerId))
    .reverse();
  const rect = props.selectionRect;
  return (
    <>
      {pictures.map((layer) => (
        <img
          key={layer.id}
          src={layer.dataUrl}
          alt=""
          draggable={false}
          className="pointer-events-none absolute inset-0 h-full w-full select-none"
        />
      ))}
      {props.isDrawMode && (
        <svg
          className="pointer-events-none absolute inset-0 h-full w-full"
          viewBox={`0 0 ${props.surface.width} ${props.surface.height}`}
          preserveAspectRatio="none"
        >
          <StrokeGroup
            strokes={props.strokes.slice(0, -1)}
            selectedId={props.selectedId}
            selectedIds={props.selectedIds}
          />
          <StrokeGroup
            strokes={props.strokes.slice(-1)}
            selectedId={props.selectedId}
            selectedIds={props.selectedIds}
          />
          {rect && (
            <rect
              x={rect.x}
              y={rect.y}
              width={rect.width}
              height={rect.height}
              fill="rgba(59,130,246,0.12)"
              stroke={SELECTION_BLUE}
              strokeWidth={1.5}
              strokeDasharray="6 4"
            />
          )}
        </svg>
      )}
    </>
  );
}
