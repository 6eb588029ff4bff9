// The menu of referenceable nodes that "@" opens, drawn on the page body over everything.
import { Image as ImageIcon, Music, Video } from 'lucide-react';
import { useEffect, useRef } from 'react';
import { createPortal } from 'react-dom';
import { TEST_IDS } from '../foundation/testIds';
import { Z_INDEX } from '../foundation/zIndex';
import type { EditorReference } from './promptEditorDom';

export interface ReferenceMenuState {
  left: number;
  top: number;
  highlighted: number;
}

interface ReferenceMenuProps {
  state: ReferenceMenuState;
  references: readonly EditorReference[];
  isLight: boolean;
  onHighlight: (index: number) => void;
  onPick: (nodeId: string) => void;
}

export function ReferencePreviewIcon({ reference, size }: { reference: EditorReference; size: number }) {
  if ((reference.type === 'image' || reference.type === 'doodle') && reference.previewUrl) {
    return (
      <img src={reference.previewUrl} alt="" draggable={false} className="h-full w-full object-cover object-center" />
    );
  }
  const Icon = reference.type === 'video' ? Video : reference.type === 'audio' ? Music : ImageIcon;
  return <Icon size={size} color={reference.color} />;
}

export function ReferenceMenu({ state, references, isLight, onHighlight, onPick }: ReferenceMenuProps) {
  const listRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const entry = listRef.current?.children[state.highlighted] as HTMLElement | undefined;
    entry?.scrollIntoView?.({ block: 'nearest' });
  }, [state.highlighted]);

  return createPortal(
    <div
      data-testid={TEST_IDS.promptReferenceMenu}
      role="listbox"
      // Pressing on the menu must leave the focus (and the caret) in the editor.
      onMouseDown={(event) => event.preventDefault()}
      className="fixed overflow-y-auto rounded-lg border py-1 shadow-xl"
      style={{
        left: state.left,
        top: state.top,
        minWidth: 210,
        maxHeight: 'min(360px, 70vh)',
        zIndex: Z_INDEX.promptReferenceMenu,
        background: isLight ? '#ffffff' : '#1f1f1f',
        color: isLight ? '#1a1a1a' : '#eee',
        borderColor: isLight ? 'rgba(0,0,0,0.1)' : 'rgba(255,255,255,0.12)',
      }}
    >
      <div className="px-3 py-1 text-[11px] opacity-60">选择引用素材（可按 1–9）</div>
      <div ref={listRef}>
        {references.map((reference, index) => (
          <div
            key={`${reference.nodeId}-${index}`}
            role="option"
            aria-selected={index === state.highlighted}
            data-testid={TEST_IDS.promptReferenceMenuItem}
            className="flex cursor-pointer items-center gap-2 px-2"
            style={{
              height: 44,
              background:
                index === state.highlighted ? (isLight ? 'rgba(0,0,0,0.06)' : 'rgba(255,255,255,0.1)') : undefined,
            }}
            onMouseEnter={() => onHighlight(index)}
            onClick={() => onPick(reference.nodeId)}
          >
            <span
              className="flex shrink-0 items-center justify-center overflow-hidden rounded"
              style={{ width: 32, height: 32, border: `1px solid ${reference.color}` }}
            >
              <ReferencePreviewIcon reference={reference} size={16} />
            </span>
            <span className="flex min-w-0 flex-col">
              <span className="truncate text-[12px]">{reference.label}</span>
              <span className="text-[10px] opacity-55">插入到当前光标位置</span>
            </span>
          </div>
        ))}
      </div>
    </div>,
    document.body,
  );
}
