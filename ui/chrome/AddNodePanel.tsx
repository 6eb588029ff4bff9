// The add-node panel: the six node types with their icons, at the rail and as the double-click menu.
import { Box, Brush, Image, Music, Type, Video, type LucideIcon } from 'lucide-react';
import type { CSSProperties, RefObject } from 'react';
import type { CanvasNodeKind } from '../canvas/model';
import { useDismissOnEscape } from '../foundation/useDismissOnEscape';

export interface AddNodePanelLabels {
  text: string;
  image: string;
  video: string;
  audio: string;
  doodle: string;
}

export const ADD_NODE_ENTRIES: ReadonlyArray<{ type: CanvasNodeKind; icon: LucideIcon }> = [
  { type: 'text', icon: Type },
  { type: 'image', icon: Image },
  { type: 'video', icon: Video },
  { type: 'audio', icon: Music },
  { type: '3d', icon: Box },
  { type: 'doodle', icon: Brush },
];

export const addNodeTestId = (type: CanvasNodeKind) => `add-node-${type}`;

const labelOf = (type: CanvasNodeKind, labels: AddNodePanelLabels) => (type === '3d' ? '3D' : labels[type]);

export interface AddNodePanelProps {
  panelRef?: RefObject<HTMLDivElement | null>;
  className?: string;
  style?: CSSProperties;
  contentStyle?: CSSProperties;
  isLight: boolean;
  title: string;
  labels: AddNodePanelLabels;
  titleFontSize: number;
  fontSize: number;
  iconBoxSize: number;
  iconSize: number;
  onAddNode(type: CanvasNodeKind): void;
  onMouseLeave?(): void;
  onClose(): void;
}

export function AddNodePanel({ panelRef, ...props }: AddNodePanelProps) {
  const { isLight, labels, iconBoxSize, iconSize } = props;
  useDismissOnEscape(props.onClose);
  // presses and clicks inside the panel never reach the stage
  const stop = (event: { stopPropagation(): void }) => event.stopPropagation();
  return (
    <div
      ref={panelRef}
      role="menu"
      aria-label={props.title}
      className={`overflow-hidden border shadow-2xl ${
        isLight ? 'border-black/10 bg-white text-neutral-800' : 'border-white/10 bg-neutral-900 text-neutral-100'
      } ${props.className ?? ''}`}
      style={props.style}
      onMouseDown={stop}
      onPointerDown={stop}
      onClick={stop}
      onDoubleClick={stop}
      onMouseLeave={props.onMouseLeave}
    >
      <div className="settings-scroll-area overflow-y-auto p-2" style={props.contentStyle}>
        <div className="px-2 pt-1 pb-2 font-semibold" style={{ fontSize: props.titleFontSize }}>
          {props.title}
        </div>
        {ADD_NODE_ENTRIES.map(({ type, icon: Icon }) => (
          <button
            key={type}
            type="button"
            role="menuitem"
            aria-label={labelOf(type, labels)}
            data-testid={addNodeTestId(type)}
            onClick={() => props.onAddNode(type)}
            className={`flex w-full items-center gap-3 rounded-xl px-2 py-2.5 text-left ${
              isLight ? 'hover:bg-black/5' : 'hover:bg-white/10'
            }`}
            style={{ fontSize: props.fontSize }}
          >
            <span
              aria-hidden
              className={`flex shrink-0 items-center justify-center rounded-xl ${isLight ? 'bg-black/5' : 'bg-white/10'}`}
              style={{ width: iconBoxSize, height: iconBoxSize }}
            >
              <Icon size={iconSize} />
            </span>
            {labelOf(type, labels)}
          </button>
        ))}
      </div>
    </div>
  );
}
