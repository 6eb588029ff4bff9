// Installs the canvas's pointer handling for every card below it: the card press and drag, the
// corner resize and the connection handles. Uploads stay with whatever the surrounding seam has.
import { useMemo, type ReactNode } from 'react';
import { NodeCardInteractionContext, useNodeCardInteraction } from '../interactionSeam';
import { ConnectionHandle } from './ConnectionHandle';
import { NodePointerRootContext, type NodePointerRoot } from './nodePointerRoot';
import { useNodePointer } from './useNodePointer';

export function NodePointerProvider({ root, children }: { root: NodePointerRoot; children: ReactNode }) {
  const surrounding = useNodeCardInteraction();
  const interaction = useMemo(() => ({ ...surrounding, useNodePointer, ConnectionHandle }), [surrounding]);
  return (
    <NodePointerRootContext.Provider value={root}>
      <NodeCardInteractionContext.Provider value={interaction}>{children}</NodeCardInteractionContext.Provider>
    </NodePointerRootContext.Provider>
  );
}
