// The editor's top bar: canvas ratio, brush presets, eraser, size and opacity, colour, lasso,
// pan, guides, zoom, undo and redo, clear, and save and close.
import {
  Brush,
  Eraser,
  Grid3x3,
  Hand,
  Lasso,
  Maximize,
  Move,
  PaintBucket,
  RectangleHorizontal,
  Redo2,
  Save,
  SlidersHorizontal,
  Trash2,
  Undo2,
  ZoomIn,
  ZoomOut,
  type LucideIcon,
} from 'lucide-react';
import type { ReactNode, Ref } from 'react';
import { TEST_IDS } from '../foundation/testIds';
import { CANVAS_SIZE_PRESETS, COLOR_PALETTE, canvasRatioLabel, type Guides } from './editorChoices';
import { brushPresetLabel, toolSizeMax, type EditorTool, type ToolState } from './toolState';
import type { CanvasSize } from '../canvas/records/storyboard';

export type TopPopover = 'size' | 'brush' | 'params' | 'color' | 'guides';

export interface DoodleTopBarProps {
  isLight: boolean;
  isVisible: boolean;
  barRef?: Ref<HTMLDivElement>;
  labels: { thickness: string; undoTip: string; redo: string; saveAndClose: string };
  size: CanvasSize;
  tools: ToolState;
  popover: TopPopover | null;
  guides: Guides;
  zoom: number;
  hasSelection: boolean;
  canUndo: boolean;
  canRedo: boolean;
  onTogglePopover(popover: TopPopover): void;
  onChangeCanvasSize(size: CanvasSize): void;
  onBrush(): void;
  onPreset(id: string): void;
  onEraser(): void;
  onTool(tool: Exclude<EditorTool, 'brush' | 'eraser'>): void;
  onSize(size: number): void;
  onOpacity(opacity: number): void;
  /** The swatch: selects the brush, then toggles the palette. */
  onColorSwatch(): void;
  onColor(color: string): void;
  onFillSelection(): void;
  onToggleGuide(guide: keyof Guides): void;
  onZoom(direction: 1 | -1): void;
  onFit(): void;
  onUndo(): void;
  onRedo(): void;
  onClear(): void;
  onSave(): void;
}

interface BarButtonProps {
  icon: LucideIcon;
  title: string;
  active?: boolean;
  disabled?: boolean;
  testId?: string;
  isLight: boolean;
  onClick(): void;
  children?: ReactNode;
}

function BarButton({ icon: Icon, title, active, disabled, testId, isLight, onClick, children }: BarButtonProps) {
  const tone = active
    ? 'bg-blue-600 text-white'
    : isLight
      ? 'text-neutral-700 hover:bg-neutral-200'
      : 'text-neutral-200 hover:bg-white/10';
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      aria-pressed={active}
      disabled={disabled}
      data-testid={testId}
      onClick={onClick}
      className={`relative flex h-9 w-9 shrink-0 items-center justify-center rounded-lg disabled:opacity-35 ${tone}`}
    >
      <Icon size={17} aria-hidden />
      {children}
    </button>
  );
}

function Popover({ isLight, children, wide }: { isLight: boolean; children: ReactNode; wide?: boolean }) {
  return (
    <div
      className={`absolute top-11 left-1/2 z-10 -translate-x-1/2 rounded-xl p-2 shadow-xl ${wide ? '' : 'min-w-44'} ${
        isLight ? 'bg-white text-neutral-800' : 'bg-neutral-900 text-neutral-100'
      }`}
    >
      {children}
    </div>
  );
}

const menuItem = (isLight: boolean, current: boolean) =>
  `flex w-full items-center justify-between gap-3 rounded-md px-2 py-1.5 text-left text-xs ${
    current ? 'bg-blue-600 text-white' : isLight ? 'hover:bg-neutral-100' : 'hover:bg-white/10'
  }`;

export function DoodleTopBar({ barRef, ...props }: DoodleTopBarProps) {
  const { isLight, labels, size, tools, popover, guides } = props;
  const ratio = canvasRatioLabel(size);
  const isEraser = tools.tool === 'eraser';
  const percent = Math.round(tools.opacity * 100);
  const anyGuide = guides.grid || guides.center || guides.thirds;
  const toolId = (tool: EditorTool) => `${TEST_IDS.storyboardToolPrefix}${tool}`;
  return (
    <div
      ref={barRef}
      className={`absolute top-3 left-1/2 flex w-max max-w-[calc(100%-16px)] -translate-x-1/2 flex-wrap items-center justify-center gap-0.5 rounded-2xl px-2 py-1.5 shadow-lg transition-transform duration-200 min-[900px]:gap-1 ${
        isLight ? 'bg-white/95' : 'bg-neutral-900/95'
      } ${props.isVisible ? '' : '-translate-y-[150%]'}`}
    >
      <div className="relative">
        <BarButton
          icon={RectangleHorizontal}
          title={`画布比例 ${ratio}`}
          isLight={isLight}
          active={popover === 'size'}
          onClick={() => props.onTogglePopover('size')}
        />
        {popover === 'size' && (
          <Popover isLight={isLight}>
            {CANVAS_SIZE_PRESETS.map((preset) => (
              <button
                key={preset.ratio}
                type="button"
                className={menuItem(isLight, preset.w === size.w && preset.h === size.h)}
                onClick={() => props.onChangeCanvasSize({ w: preset.w, h: preset.h })}
              >
                <span>{preset.ratio}</span>
                <span className="opacity-70">{preset.label}</span>
              </button>
            ))}
          </Popover>
        )}
      </div>
      <div className="relative">
        <BarButton
          icon={Brush}
          title={`画笔 · ${brushPresetLabel(tools)}`}
          isLight={isLight}
          testId={toolId('brush')}
          active={tools.tool === 'brush'}
          onClick={props.onBrush}
        />
        {popover === 'brush' && (
          <Popover isLight={isLight}>
            {tools.presets.map((preset) => (
              <button
                key={preset.id}
                type="button"
                className={menuItem(isLight, preset.id === tools.presetId)}
                onClick={() => props.onPreset(preset.id)}
              >
                <span>{preset.label}</span>
                <span className="opacity-70">{`${preset.size}px`}</span>
              </button>
            ))}
          </Popover>
        )}
      </div>
      <BarButton
        icon={Eraser}
        title="橡皮"
        isLight={isLight}
        testId={toolId('eraser')}
        active={isEraser}
        onClick={props.onEraser}
      />
      <div className="relative">
        <BarButton
          icon={SlidersHorizontal}
          title={`大小 ${tools.size}px · 透明度 ${percent}%`}
          isLight={isLight}
          active={popover === 'params'}
          onClick={() => props.onTogglePopover('params')}
        />
        {popover === 'params' && (
          <Popover isLight={isLight} wide>
            <label className="flex w-56 flex-col gap-1 px-1 py-1 text-xs">
              <span className="flex justify-between">
                {isEraser ? '橡皮' : labels.thickness}
                <span>{`${tools.size}px`}</span>
              </span>
              <input
                type="range"
                min={1}
                max={toolSizeMax(tools.tool)}
                value={tools.size}
                onChange={(event) => props.onSize(Number(event.target.value))}
              />
            </label>
            <label className="flex w-56 flex-col gap-1 px-1 py-1 text-xs">
              <span className="flex justify-between">
                透明
                <span>{`${percent}%`}</span>
              </span>
              <input
                type="range"
                min={10}
                max={100}
                value={percent}
                onChange={(event) => props.onOpacity(Number(event.target.value) / 100)}
              />
            </label>
          </Popover>
        )}
      </div>
      <div className="relative">
        <button
          type="button"
          title="自定义颜色"
          aria-label="自定义颜色"
          onClick={props.onColorSwatch}
          className="flex h-9 w-9 items-center justify-center rounded-lg"
        >
          <span className="h-5 w-5 rounded-full border border-neutral-400" style={{ background: tools.color }} />
        </button>
        {popover === 'color' && (
          <Popover isLight={isLight} wide>
            <div className="grid gap-1" style={{ gridTemplateColumns: 'repeat(19, 14px)' }}>
              {COLOR_PALETTE.flat().map((color) => (
                <button
                  key={color}
                  type="button"
                  title={color}
                  aria-label={color}
                  onClick={() => props.onColor(color)}
                  className={`h-3.5 w-3.5 rounded-sm ${color === tools.color ? 'ring-2 ring-blue-500' : ''}`}
                  style={{ background: color }}
                />
              ))}
            </div>
            <div className="mt-2 text-xs">{`当前颜色 ${tools.color.toUpperCase()}`}</div>
          </Popover>
        )}
      </div>
      <BarButton
        icon={Lasso}
        title="套索"
        isLight={isLight}
        testId={toolId('lasso')}
        active={tools.tool === 'lasso'}
        onClick={() => props.onTool('lasso')}
      />
      <BarButton
        icon={PaintBucket}
        title="填充选区"
        isLight={isLight}
        testId={TEST_IDS.storyboardFillSelection}
        disabled={!props.hasSelection}
        onClick={props.onFillSelection}
      />
      <BarButton
        icon={Move}
        title="移动选区"
        isLight={isLight}
        testId={toolId('select')}
        disabled={!props.hasSelection}
        active={tools.tool === 'select'}
        onClick={() => props.onTool('select')}
      />
      <BarButton
        icon={Hand}
        title="拖动"
        isLight={isLight}
        testId={toolId('pan')}
        active={tools.tool === 'pan'}
        onClick={() => props.onTool('pan')}
      />
      <div className="relative">
        <BarButton
          icon={Grid3x3}
          title="构图辅助线"
          isLight={isLight}
          active={popover === 'guides'}
          onClick={() => props.onTogglePopover('guides')}
        >
          {anyGuide && <span className="absolute top-1 right-1 h-1.5 w-1.5 rounded-full bg-blue-500" />}
        </BarButton>
        {popover === 'guides' && (
          <Popover isLight={isLight}>
            {(
              [
                ['grid', '网格'],
                ['center', '中心线'],
                ['thirds', '三分线'],
              ] as const
            ).map(([guide, label]) => (
              <button
                key={guide}
                type="button"
                className={menuItem(isLight, guides[guide])}
                onClick={() => props.onToggleGuide(guide)}
              >
                {label}
              </button>
            ))}
          </Popover>
        )}
      </div>
      <BarButton icon={ZoomOut} title="缩小" isLight={isLight} onClick={() => props.onZoom(-1)} />
      <span className="w-12 text-center text-xs tabular-nums">{`${Math.round(props.zoom * 100)}%`}</span>
      <BarButton icon={ZoomIn} title="放大" isLight={isLight} onClick={() => props.onZoom(1)} />
      <BarButton icon={Maximize} title="自适应视图" isLight={isLight} onClick={props.onFit} />
      <BarButton
        icon={Undo2}
        title={labels.undoTip}
        isLight={isLight}
        disabled={!props.canUndo}
        onClick={props.onUndo}
      />
      <BarButton icon={Redo2} title={labels.redo} isLight={isLight} disabled={!props.canRedo} onClick={props.onRedo} />
      <BarButton icon={Trash2} title="清空当前画面" isLight={isLight} onClick={props.onClear} />
      <button
        type="button"
        data-testid={TEST_IDS.storyboardSave}
        title={labels.saveAndClose}
        aria-label={labels.saveAndClose}
        onClick={props.onSave}
        className="ml-1 flex h-9 shrink-0 items-center gap-1.5 rounded-lg bg-blue-600 px-3 text-xs font-medium whitespace-nowrap text-white hover:bg-blue-500"
      >
        <Save size={15} aria-hidden />
        {/* a narrow window keeps the bar on one row: the button then shows its icon alone */}
        <span className="hidden min-[900px]:inline">{labels.saveAndClose}</span>
      </button>
    </div>
  );
}
