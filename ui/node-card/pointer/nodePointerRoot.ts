// What the card's pointer handling needs from the workspace root beyond the card's own props.
import { createContext, useContext } from 'react';
import type { CanvasNode } from '../../canvas/model';

export interface NodePointerRoot {
  /** A corner resize: the size and the centre in one change, moving only this node. */
  onResizeFrame(id: string, frame: { width: number; height: number; x: number; y: number }): void;
  getNodeWidth(node: CanvasNode): number;
  getNodeHeight(node: CanvasNode): number;
  /** The current zoom, read when a drag moves: cards are not drawn again for a zoom change. */
  getZoom(): number;
}

export const NodePointerRootContext = createContext<NodePointerRoot | null>(null);

export const useNodePointerRoot = (): NodePointerRoot | null => useContext(NodePointerRootContext);
