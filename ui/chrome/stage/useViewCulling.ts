// The stage's side of the culling: feeds the view and the nodes to the culler and hides or shows
// the cards' slots directly, so a pan re-renders no card. A hidden slot keeps its card mounted
// (its state stays, DOM queries still find it); it is only taken out of layout and paint.
import { useCallback, useLayoutEffect, useMemo, useRef, useState } from 'react';
import type { CanvasNode } from '../../canvas/model';
import type { NodeSizeOf } from '../../canvas/nodeSize';
import type { KeepDrawn } from '../../node-card/keepDrawn';
import { ViewCuller, type CullChanges, type CullView } from './viewCulling';

/** What the card layer needs: slots register their element; cards ask to stay drawn. */
export interface CardCulling {
  register(id: string, element: HTMLElement | null): void;
  keepDrawn: KeepDrawn;
}

export interface AlwaysDrawn {
  selected: readonly string[];
  boxSelected: readonly string[];
  openNotes: ReadonlySet<string>;
}

export interface ViewCullingArgs {
  nodes: readonly CanvasNode[];
  view: CullView;
  /** Cards drawn whatever the view: the selection, the box selection, open notes. */
  alwaysDrawn: AlwaysDrawn;
  getNodeWidth: NodeSizeOf;
  getNodeHeight: NodeSizeOf;
}

function setShown(element: HTMLElement | undefined, shown: boolean) {
  if (!element) return;
  if (shown) element.style.removeProperty('display');
  else element.style.display = 'none';
}

export function useViewCulling({ nodes, view, alwaysDrawn, getNodeWidth, getNodeHeight }: ViewCullingArgs) {
  const [culler] = useState(() => new ViewCuller());
  const elements = useRef(new Map<string, HTMLElement>());
  /** Cards that asked to stay drawn, with the number of their open asks. */
  const [kept, setKept] = useState<ReadonlyMap<string, number>>(() => new Map());
  const frame = useRef<number | null>(null);
  const sizes = useRef({ getNodeWidth, getNodeHeight });
  /** The node list last filed: a view step files nothing, so its cost does not grow with the project. */
  const filed = useRef<readonly CanvasNode[] | null>(null);

  const apply = useCallback((changes: CullChanges) => {
    for (const id of changes.hide) setShown(elements.current.get(id), false);
    for (const id of changes.show) setShown(elements.current.get(id), true);
  }, []);

  const revealLater = useCallback(() => {
    if (frame.current !== null || !culler.hasPending || typeof requestAnimationFrame === 'undefined') return;
    const step = () => {
      frame.current = null;
      apply({ show: culler.revealStep(), hide: [] });
      if (culler.hasPending) frame.current = requestAnimationFrame(step);
    };
    frame.current = requestAnimationFrame(step);
  }, [culler, apply]);

  useLayoutEffect(
    () => () => {
      if (frame.current !== null) cancelAnimationFrame(frame.current);
    },
    [],
  );

  const { selected, boxSelected, openNotes } = alwaysDrawn;
  const pinned = useMemo(
    () => new Set<string>([...kept.keys(), ...selected, ...boxSelected, ...openNotes]),
    [kept, selected, boxSelected, openNotes],
  );

  const { pan, zoom, width, height } = view;
  useLayoutEffect(() => {
    if (sizes.current.getNodeWidth !== getNodeWidth || sizes.current.getNodeHeight !== getNodeHeight) {
      sizes.current = { getNodeWidth, getNodeHeight };
      culler.refileAll(getNodeWidth, getNodeHeight);
    }
    if (filed.current !== nodes) {
      filed.current = nodes;
      culler.syncNodes(nodes, getNodeWidth, getNodeHeight);
    }
    apply(culler.update({ pan: { x: pan.x, y: pan.y }, zoom, width, height }, pinned));
    revealLater();
  }, [culler, apply, revealLater, nodes, pan.x, pan.y, zoom, width, height, pinned, getNodeWidth, getNodeHeight]);

  const register = useCallback(
    (id: string, element: HTMLElement | null) => {
      if (element) {
        elements.current.set(id, element);
        setShown(element, culler.isDrawn(id));
      } else elements.current.delete(id);
    },
    [culler],
  );

  const keepDrawn = useCallback<KeepDrawn>((id, keep) => {
    setKept((previous) => {
      const next = new Map(previous);
      const count = (previous.get(id) ?? 0) + (keep ? 1 : -1);
      if (count > 0) next.set(id, count);
      else next.delete(id);
      return next;
    });
  }, []);

  return useMemo<CardCulling>(() => ({ register, keepDrawn }), [register, keepDrawn]);
}
