// The hint in the middle of an empty canvas: "双击" and "Zelk 一下吧！", transparent to the pointer.
import { MousePointer2 } from 'lucide-react';

export interface EmptyCanvasHintProps {
  isVisible: boolean;
  isLight: boolean;
  /** The empty-state zoom preference, applied as CSS zoom. */
  zoom: number;
  doubleClickLabel: string;
  zelkLabel: string;
}

export function EmptyCanvasHint({ isVisible, isLight, zoom, doubleClickLabel, zelkLabel }: EmptyCanvasHintProps) {
  if (!isVisible) return null;
  const stage = isLight ? '#f5f5f7' : '#0a0a0a';
  return (
    <div
      className="zelk-empty-hint pointer-events-none absolute inset-0 flex items-center justify-center"
      style={{ zoom }}
    >
      <div className="relative flex items-center gap-2 text-[16px] font-medium">
        <div
          aria-hidden
          className="absolute top-1/2 left-1/2 h-[100px] w-[350px] -translate-x-1/2 -translate-y-1/2 rounded-full"
          style={{ background: stage, filter: 'blur(20px)' }}
        />
        <span
          className={`relative flex items-center gap-1.5 rounded-full px-3 py-1 ${
            isLight ? 'bg-black/5 text-neutral-700' : 'bg-white/10 text-neutral-200'
          }`}
        >
          <MousePointer2 size={18} fill="currentColor" aria-hidden />
          {doubleClickLabel}
        </span>
        <span className={`relative ${isLight ? 'text-neutral-700' : 'text-neutral-300'}`}>{zelkLabel}</span>
      </div>
    </div>
  );
}
