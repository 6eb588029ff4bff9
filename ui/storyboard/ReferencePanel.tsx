// The left panel of reference pictures: at least five cards, uploads into a chosen card, preview,
// replace and remove on hover, and drags that carry the layer id as plain text.
import type { DragEvent, ReactNode } from 'react';
import { ImageUp, RefreshCw, X } from 'lucide-react';
import { TEST_IDS } from '../foundation/testIds';
import { BoardPicture, type ResolvePictureUrl } from './BoardPicture';
import { referenceCardCount } from './references';
import type { StoryboardReferenceLayer } from '../canvas/records/storyboard';

export const REFERENCE_DRAG_TYPE = 'text/plain';

export interface ReferencePanelProps {
  isLight: boolean;
  isVisible: boolean;
  layers: readonly StoryboardReferenceLayer[];
  referenced: ReadonlySet<string>;
  previewId: string | null;
  resolve: ResolvePictureUrl;
  onPick(position: number): void;
  onTogglePreview(id: string): void;
  onRemove(position: number, id: string): void;
  onMove(from: number, to: number): void;
  onDragStart(): void;
}

export function ReferencePanel(props: ReferencePanelProps) {
  const { layers } = props;
  const cards = Array.from({ length: referenceCardCount(layers) }, (_, position) => layers[position] ?? null);
  const dropOnCard = (event: DragEvent, position: number) => {
    const id = event.dataTransfer.getData(REFERENCE_DRAG_TYPE);
    const from = layers.findIndex((layer) => layer.id === id);
    if (from < 0) return;
    event.preventDefault();
    event.stopPropagation();
    props.onMove(from, position);
  };
  return (
    <aside
      data-testid={TEST_IDS.storyboardReferencePanel}
      className={`absolute top-10 bottom-10 left-0 flex w-[254px] flex-col rounded-r-2xl shadow-xl transition-transform duration-300 ${props.isLight ? 'bg-white/95' : 'bg-neutral-900/95'} ${props.isVisible ? '' : 'pointer-events-none -translate-x-full'}`}
      onPointerDown={(event) => event.stopPropagation()}
      onWheel={(event) => event.stopPropagation()}
    >
      <div className="flex items-center justify-between px-4 py-3 text-sm font-medium">
        <span>参考资产</span>
        <span className="text-xs opacity-60">{layers.length} 个</span>
      </div>
      <div className="flex-1 snap-y snap-mandatory space-y-3 overflow-y-auto px-[15px] pb-4">
        {cards.map((layer, position) =>
          layer?.dataUrl ? (
            <div
              key={layer.id}
              data-testid={TEST_IDS.storyboardReferenceCard}
              data-layer-id={layer.id}
              data-referenced={props.referenced.has(layer.id) ? 'true' : undefined}
              draggable
              title="单击预览，再次单击取消"
              className={`group relative aspect-video w-[224px] shrink-0 cursor-pointer snap-start overflow-hidden rounded-xl bg-neutral-200 ${props.referenced.has(layer.id) ? 'ring-2 ring-amber-400' : props.previewId === layer.id ? 'ring-2 ring-blue-500' : 'ring-1 ring-black/10'}`}
              onClick={() => props.onTogglePreview(layer.id)}
              onDragStart={(event) => {
                event.dataTransfer.setData(REFERENCE_DRAG_TYPE, layer.id);
                event.dataTransfer.effectAllowed = 'copyMove';
                props.onDragStart();
              }}
              onDragOver={(event) => event.preventDefault()}
              onDrop={(event) => dropOnCard(event, position)}
            >
              <BoardPicture
                reference={layer.dataUrl}
                resolve={props.resolve}
                className="pointer-events-none absolute inset-0 h-full w-full object-contain"
              />
              <span className="absolute bottom-1 left-2 text-xs text-white/50">{position + 1}</span>
              <span className="absolute right-2 bottom-1 max-w-[60%] truncate text-xs text-white drop-shadow">
                {layer.name}
              </span>
              {props.referenced.has(layer.id) && (
                <span className="absolute top-1 left-1 rounded bg-amber-500 px-1.5 text-[11px] text-white">已引用</span>
              )}
              <div className="absolute top-1 right-1 hidden gap-1 group-hover:flex">
                <CardAction title="替换角色" onClick={() => props.onPick(position)}>
                  <RefreshCw size={12} aria-hidden />
                </CardAction>
                <CardAction title="移除角色" onClick={() => props.onRemove(position, layer.id)}>
                  <X size={12} aria-hidden />
                </CardAction>
              </div>
            </div>
          ) : (
            <button
              key={layer?.id ?? `empty-${position}`}
              type="button"
              data-testid={TEST_IDS.storyboardReferenceCard}
              data-layer-id={layer?.id}
              title="上传角色参考"
              className="relative flex aspect-video w-[224px] shrink-0 snap-start flex-col items-center justify-center gap-1 rounded-xl border border-dashed border-current/30 text-xs opacity-70"
              onClick={() => props.onPick(position)}
              onDragOver={(event) => event.preventDefault()}
              onDrop={(event) => dropOnCard(event, position)}
            >
              <ImageUp size={18} aria-hidden />
              <span>参考图</span>
              <span className="absolute bottom-1 left-2 opacity-50">{position + 1}</span>
            </button>
          ),
        )}
      </div>
    </aside>
  );
}

function CardAction(props: { title: string; onClick(): void; children: ReactNode }) {
  return (
    <button
      type="button"
      title={props.title}
      aria-label={props.title}
      className="flex items-center rounded bg-black/60 px-1.5 py-0.5 text-xs text-white hover:bg-black/80"
      onClick={(event) => {
        event.stopPropagation();
        props.onClick();
      }}
    >
      {props.children}
    </button>
  );
}
