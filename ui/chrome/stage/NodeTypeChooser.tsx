// The menu of node types to create from a connection dragged into empty canvas.
import { Box, Brush, Image, Music, Type, Video, type LucideIcon } from 'lucide-react';
import type { CSSProperties } from 'react';
import type { CanvasNodeKind } from '../../canvas/model';
import { TEST_IDS } from '../../foundation/testIds';
import { useDismissOnEscape } from '../../foundation/useDismissOnEscape';

export interface NodeTypeChooserLabels {
  textGen: string;
  imageGen: string;
  videoGen: string;
  audio: string;
  doodle: string;
}

export interface NodeTypeChooserProps {
  className?: string;
  style?: CSSProperties;
  isLight: boolean;
  title: string;
  labels: NodeTypeChooserLabels;
  availableOptions: readonly CanvasNodeKind[];
  titleFontSize: number;
  fontSize: number;
  iconBoxSize: number;
  iconSize: number;
  onSelect(type: CanvasNodeKind): void;
  onClose(): void;
}

const ENTRIES: ReadonlyArray<{
  type: CanvasNodeKind;
  icon: LucideIcon;
  label: (labels: NodeTypeChooserLabels) => string;
}> = [
  { type: 'text', icon: Type, label: (labels) => labels.textGen },
  { type: 'image', icon: Image, label: (labels) => labels.imageGen },
  { type: 'video', icon: Video, label: (labels) => labels.videoGen },
  { type: 'audio', icon: Music, label: (labels) => labels.audio },
  { type: '3d', icon: Box, label: () => '3D' },
  { type: 'doodle', icon: Brush, label: (labels) => labels.doodle },
];

export function NodeTypeChooser(props: NodeTypeChooserProps) {
  const { className = '', style, isLight, title, labels, availableOptions, onSelect } = props;
  const { titleFontSize, fontSize, iconBoxSize, iconSize } = props;
  const offered = new Set(availableOptions);
  useDismissOnEscape(props.onClose);
  return (
    <div
      data-testid={TEST_IDS.nodeTypeChooser}
      className={`border p-2 ${
        isLight ? 'border-black/10 bg-white text-neutral-800' : 'border-white/10 bg-neutral-900 text-neutral-100'
      } ${className}`}
      style={style}
      onMouseDown={(event) => event.stopPropagation()}
      onClick={(event) => event.stopPropagation()}
    >
      <div className="px-2 pb-2 font-medium opacity-70" style={{ fontSize: titleFontSize }}>
        {title}
      </div>
      {ENTRIES.filter((entry) => offered.has(entry.type)).map(({ type, icon: Icon, label }) => (
        <button
          key={type}
          type="button"
          data-node-type={type}
          className={`flex w-full items-center gap-3 rounded-lg px-2 py-2.5 text-left ${
            isLight ? 'hover:bg-black/5' : 'hover:bg-white/10'
          }`}
          style={{ fontSize }}
          onClick={() => onSelect(type)}
        >
          <span
            className={`flex shrink-0 items-center justify-center rounded-lg ${isLight ? 'bg-black/5' : 'bg-white/10'}`}
            style={{ width: iconBoxSize, height: iconBoxSize }}
          >
            <Icon size={iconSize} aria-hidden />
          </span>
          {label(labels)}
        </button>
      ))}
    </div>
  );
}
