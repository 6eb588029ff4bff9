// The named frames of the groups, each with a title row: rename, save as template, ungroup.
import { X } from 'lucide-react';
import { memo, useMemo } from 'react';
import type { CanvasNode } from '../../canvas/model';
import type { NodeSizeOf } from '../../canvas/nodeSize';
import { useDraftText } from '../../foundation/draftText';
import { TEST_IDS } from '../../foundation/testIds';
import { collectGroupFrames, GROUP_FRAME_PADDING, GROUP_TITLE_OFFSET } from './groupFrames';

export interface GroupFrameLabels {
  newGroup: string;
  saveAsTemplate: string;
  saveTemplateShort: string;
  ungroup: string;
}

export interface GroupFramesProps {
  nodes: readonly CanvasNode[];
  getNodeWidth: NodeSizeOf;
  getNodeHeight: NodeSizeOf;
  nodeBorderRadius: number;
  isLight: boolean;
  editingGroupId: string | null;
  labels: GroupFrameLabels;
  onStartEditingGroup?(groupId: string, name: string): void;
  /** The typed name, or null when Escape left the name as it was. */
  onCommitGroupName?(groupId: string, name: string | null): void;
  onSaveTemplate(name: string, nodeIds: string[]): void;
  onUngroup?(groupId: string): void;
}

const TITLE_FIELD_WIDTH = 120;

// mounted only while its group is renamed; the draft stays here, so a key redraws the field alone
function GroupNameField(props: { name: string; isLight: boolean; finish(name: string | null): void }) {
  const { inputProps } = useDraftText({ finish: props.finish, initial: props.name });
  return (
    <input
      autoFocus
      {...inputProps}
      className={`rounded px-1 outline-none ${props.isLight ? 'bg-black/5' : 'bg-white/10'}`}
      style={{ width: TITLE_FIELD_WIDTH }}
    />
  );
}

function GroupFramesView({
  nodes,
  getNodeWidth,
  getNodeHeight,
  nodeBorderRadius,
  isLight,
  editingGroupId,
  labels,
  onStartEditingGroup,
  onCommitGroupName,
  onSaveTemplate,
  onUngroup,
}: GroupFramesProps) {
  const frames = useMemo(
    () => collectGroupFrames(nodes, getNodeWidth, getNodeHeight, labels.newGroup),
    [nodes, getNodeWidth, getNodeHeight, labels.newGroup],
  );
  const text = isLight ? 'text-neutral-700' : 'text-neutral-300';
  return (
    <>
      {frames.map((frame) => {
        const left = frame.box.left - GROUP_FRAME_PADDING;
        const top = frame.box.top - GROUP_FRAME_PADDING;
        const neutral = isLight
          ? { background: 'rgba(0,0,0,0.03)', border: '1px solid rgba(0,0,0,0.1)' }
          : { background: 'rgba(255,255,255,0.02)', border: '1px solid rgba(255,255,255,0.06)' };
        const look = frame.color ? { background: `${frame.color}25`, border: `1px solid ${frame.color}40` } : neutral;
        const isEditing = editingGroupId === frame.groupId;
        return (
          <div key={frame.groupId} data-testid={TEST_IDS.canvasGroupFrame} data-group-id={frame.groupId}>
            <div
              className="pointer-events-none absolute"
              style={{
                left,
                top,
                width: frame.box.right - frame.box.left + 2 * GROUP_FRAME_PADDING,
                height: frame.box.bottom - frame.box.top + 2 * GROUP_FRAME_PADDING,
                borderRadius: nodeBorderRadius,
                ...look,
              }}
            />
            <div
              className={`pointer-events-auto absolute flex items-center gap-2 text-xs ${text}`}
              style={{ left, top: top - GROUP_TITLE_OFFSET, height: 24 }}
              onMouseDown={(event) => event.stopPropagation()}
              onClick={(event) => event.stopPropagation()}
            >
              {isEditing ? (
                <GroupNameField
                  name={frame.name}
                  isLight={isLight}
                  finish={(name) => onCommitGroupName?.(frame.groupId, name)}
                />
              ) : (
                <span
                  className="cursor-text font-medium"
                  onClick={() => onStartEditingGroup?.(frame.groupId, frame.name)}
                >
                  {frame.name}
                </span>
              )}
              <button
                type="button"
                title={labels.saveAsTemplate}
                className={`rounded px-1.5 py-0.5 ${isLight ? 'hover:bg-black/5' : 'hover:bg-white/10'}`}
                onClick={() => onSaveTemplate(frame.name, frame.memberIds)}
              >
                {labels.saveTemplateShort}
              </button>
              <button
                type="button"
                title={labels.ungroup}
                aria-label={labels.ungroup}
                className={`rounded p-0.5 ${isLight ? 'hover:bg-black/5' : 'hover:bg-white/10'}`}
                onClick={() => onUngroup?.(frame.groupId)}
              >
                <X size={12} aria-hidden />
              </button>
            </div>
          </div>
        );
      })}
    </>
  );
}

export const GroupFrames = memo(GroupFramesView);
