// The floating toolbar over two or more selected nodes: arrange, download, copy, group or ungroup,
// the group's colour, and the handle that connects the whole selection to a target.
import { Copy, Download, Group, LayoutGrid, Link2, Palette, Ungroup } from 'lucide-react';
import { useState, type MouseEvent, type ReactNode, type Ref } from 'react';
import type { ArrangeMode, StagePoint } from '../../canvas/geometry';
import type { CanvasNode } from '../../canvas/model';
import type { NodeSizeOf } from '../../canvas/nodeSize';
import { TEST_IDS } from '../../foundation/testIds';
import { Z_INDEX } from '../../foundation/zIndex';
import {
  ARRANGE_MENU_FLIP_TOP,
  CUSTOM_COLOR_INITIAL,
  GROUP_COLOR_PALETTE,
  selectedNodesOf,
  selectionToolbarAnchor,
} from './selectionToolbar';

export interface MultiSelectionToolbarLabels {
  arrange: string;
  arrangeGrid: string;
  arrangeHorizontal: string;
  arrangeVertical: string;
  batchDownload: string;
  createCopy: string;
  group: string;
  ungroup: string;
  bgColor: string;
  batchConnect: string;
  customColor: string;
  quickColor: string;
  defaultColor: string;
}

export interface MultiSelectionToolbarProps {
  toolbarRef?: Ref<HTMLDivElement>;
  selectedIds: readonly string[];
  nodes: readonly CanvasNode[];
  pan: StagePoint;
  scale: number;
  getNodeWidth: NodeSizeOf;
  getNodeHeight: NodeSizeOf;
  isLight: boolean;
  showColorPicker: boolean;
  labels: MultiSelectionToolbarLabels;
  onGroupToggle?(isSameGroup: boolean): void;
  onToggleColorPicker(): void;
  onColorChange?(color: string | null, close: boolean): void;
  onBatchConnectMouseDown?(event: MouseEvent<HTMLElement>): void;
  onBatchDownload?(): void;
  onCopySelection?(): void;
  onArrange(mode: ArrangeMode): void;
}

const ARRANGE_MODES = [
  ['grid', 'arrangeGrid'],
  ['horizontal', 'arrangeHorizontal'],
  ['vertical', 'arrangeVertical'],
] as const;

const NEUTRAL_SWATCH = '#a1a1aa';

function ToolbarButton(props: {
  label?: string;
  title?: string;
  testId?: string;
  icon: ReactNode;
  disabled?: boolean;
  isLight: boolean;
  onClick?(): void;
  onMouseDown?(event: MouseEvent<HTMLButtonElement>): void;
}) {
  const { label, title, testId, icon, disabled, isLight, onClick, onMouseDown } = props;
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      data-testid={testId}
      disabled={disabled}
      className={`flex h-9 items-center gap-1.5 rounded-lg px-2.5 text-[13px] whitespace-nowrap ${
        isLight ? 'hover:bg-black/5' : 'hover:bg-white/10'
      } ${disabled ? 'opacity-40' : ''}`}
      onClick={onClick}
      onMouseDown={onMouseDown}
    >
      {icon}
      {label}
    </button>
  );
}

export function MultiSelectionToolbar(props: MultiSelectionToolbarProps) {
  const { toolbarRef, selectedIds, nodes, pan, scale, getNodeWidth, getNodeHeight, isLight } = props;
  const { showColorPicker, labels, onGroupToggle, onToggleColorPicker, onColorChange } = props;
  const [isArrangeOpen, setIsArrangeOpen] = useState(false);
  const anchor = selectionToolbarAnchor({ selectedIds, nodes, pan, zoom: scale, getNodeWidth, getNodeHeight });
  if (!anchor) return null;
  const { isSameGroup } = anchor;
  const hasContent = selectedNodesOf(selectedIds, nodes).some(
    (node) => typeof node.content === 'string' && node.content.trim() !== '',
  );
  const panel = isLight
    ? 'border-black/10 bg-white text-neutral-800 shadow-lg'
    : 'border-white/10 bg-neutral-900 text-neutral-100 shadow-lg';
  const menuBelow = anchor.top < ARRANGE_MENU_FLIP_TOP;

  return (
    <div
      ref={toolbarRef}
      data-testid={TEST_IDS.multiSelectionToolbar}
      className={`absolute flex items-center gap-0.5 rounded-xl border p-1 ${panel}`}
      style={{
        left: anchor.left,
        top: anchor.top,
        transform: 'translate(-50%, -100%)',
        zIndex: Z_INDEX.selectionToolbar,
      }}
      onMouseDown={(event) => event.stopPropagation()}
      onClick={(event) => event.stopPropagation()}
    >
      <div className="relative">
        <ToolbarButton
          title={labels.arrange}
          testId={TEST_IDS.multiSelectArrangeButton}
          icon={<LayoutGrid size={16} aria-hidden />}
          isLight={isLight}
          onClick={() => setIsArrangeOpen((open) => !open)}
        />
        {isArrangeOpen && (
          <div
            data-testid={TEST_IDS.multiSelectArrangeMenu}
            className={`absolute left-0 flex min-w-[120px] flex-col rounded-lg border p-1 ${panel} ${
              menuBelow ? 'top-full mt-1' : 'bottom-full mb-1'
            }`}
          >
            {ARRANGE_MODES.map(([mode, key]) => (
              <button
                key={mode}
                type="button"
                data-testid={`${TEST_IDS.multiSelectArrangePrefix}${mode}`}
                className={`rounded-md px-2 py-1.5 text-left text-[13px] ${isLight ? 'hover:bg-black/5' : 'hover:bg-white/10'}`}
                onClick={() => {
                  setIsArrangeOpen(false);
                  props.onArrange(mode);
                }}
              >
                {labels[key]}
              </button>
            ))}
          </div>
        )}
      </div>
      <ToolbarButton
        label={labels.batchDownload}
        icon={<Download size={16} aria-hidden />}
        disabled={!hasContent || !props.onBatchDownload}
        isLight={isLight}
        onClick={props.onBatchDownload}
      />
      <ToolbarButton
        label={labels.createCopy}
        icon={<Copy size={16} aria-hidden />}
        isLight={isLight}
        onClick={props.onCopySelection}
      />
      <ToolbarButton
        label={isSameGroup ? labels.ungroup : labels.group}
        icon={isSameGroup ? <Ungroup size={16} aria-hidden /> : <Group size={16} aria-hidden />}
        isLight={isLight}
        onClick={() => onGroupToggle?.(isSameGroup)}
      />
      {isSameGroup && (
        <div className="relative">
          <ToolbarButton
            label={labels.bgColor}
            icon={<Palette size={16} aria-hidden />}
            isLight={isLight}
            onClick={onToggleColorPicker}
          />
          {showColorPicker && (
            <div
              className={`absolute bottom-full left-1/2 mb-2 flex w-[200px] -translate-x-1/2 flex-col gap-2 rounded-lg border p-2 text-xs ${panel}`}
            >
              <label className="flex items-center justify-between gap-2">
                {labels.customColor}
                <input
                  type="color"
                  defaultValue={CUSTOM_COLOR_INITIAL}
                  onChange={(event) => onColorChange?.(event.target.value, false)}
                />
              </label>
              <div>{labels.quickColor}</div>
              <div className="grid grid-cols-6 gap-1.5">
                {GROUP_COLOR_PALETTE.map((color, index) => (
                  <button
                    key={color ?? 'none'}
                    type="button"
                    title={index === 0 ? labels.defaultColor : (color ?? undefined)}
                    aria-label={index === 0 ? labels.defaultColor : (color ?? undefined)}
                    className="h-6 w-6 rounded-full border border-white/20"
                    style={{ background: color ?? NEUTRAL_SWATCH }}
                    onClick={() => onColorChange?.(color, true)}
                  />
                ))}
              </div>
            </div>
          )}
        </div>
      )}
      <ToolbarButton
        title={labels.batchConnect}
        testId={TEST_IDS.multiSelectBatchConnect}
        icon={<Link2 size={16} aria-hidden />}
        isLight={isLight}
        onMouseDown={(event) => {
          event.preventDefault();
          event.stopPropagation();
          props.onBatchConnectMouseDown?.(event);
        }}
      />
    </div>
  );
}
