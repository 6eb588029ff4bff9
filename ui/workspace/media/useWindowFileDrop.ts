// The window's drag handlers for files from the system (in a browser) and in-page payloads.
import { useCallback, useEffect } from 'react';
import { readDomDropContent, type PayloadSource } from '../../media/drops';
import { useLatest } from '../../foundation/stateRefs';

export interface DroppedContent {
  files: File[];
  clientX: number;
  clientY: number;
  payload: string | null;
  payloadSource: PayloadSource;
}

export interface WindowFileDropOptions {
  draggingPayloadRef: { readonly current: string | null };
  rememberDragPointer(x: number, y: number): void;
  markDropHandled(): void;
  onDropContent(content: DroppedContent): void;
}

type DragLike = Pick<DragEvent, 'dataTransfer' | 'clientX' | 'clientY' | 'preventDefault' | 'stopPropagation'>;

export function useWindowFileDrop(options: WindowFileDropOptions) {
  const latest = useLatest(options);

  const handleDragEnter = useCallback(
    (event: DragLike) => {
      if (!event.dataTransfer) return;
      event.preventDefault();
      event.stopPropagation();
      latest.current.rememberDragPointer(event.clientX, event.clientY);
    },
    [latest],
  );

  const handleDragOver = useCallback(
    (event: DragLike) => {
      if (!event.dataTransfer) return;
      handleDragEnter(event);
      event.dataTransfer.dropEffect = 'copy';
    },
    [handleDragEnter],
  );

  const handleDrop = useCallback(
    (event: DragLike) => {
      event.preventDefault();
      event.stopPropagation();
      const read = readDomDropContent(event);
      let { payload, payloadSource } = read;
      const dragging = latest.current.draggingPayloadRef.current;
      if (!payload && dragging) {
        payload = dragging;
        payloadSource = 'library-ref';
      }
      if (read.files.length === 0 && !payload) return;
      if (payload) latest.current.markDropHandled();
      latest.current.onDropContent({
        files: read.files,
        clientX: event.clientX,
        clientY: event.clientY,
        payload,
        payloadSource,
      });
    },
    [latest],
  );

  useEffect(() => {
    // the pointer of every drag over the page is remembered, whoever handles the event
    const remember = (event: DragEvent) => latest.current.rememberDragPointer(event.clientX, event.clientY);
    window.addEventListener('dragover', handleDragOver);
    window.addEventListener('dragenter', handleDragEnter);
    window.addEventListener('drop', handleDrop);
    document.addEventListener('dragover', remember, true);
    return () => {
      window.removeEventListener('dragover', handleDragOver);
      window.removeEventListener('dragenter', handleDragEnter);
      window.removeEventListener('drop', handleDrop);
      document.removeEventListener('dragover', remember, true);
    };
  }, [latest, handleDragOver, handleDragEnter, handleDrop]);

  return { handleDragOver, handleDragEnter, handleDrop };
}
