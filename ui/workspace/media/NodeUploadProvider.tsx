// Installs uploads into nodes for every card below it; the pointer handling stays as it is.
import { useMemo, type ReactNode } from 'react';
import { NodeCardInteractionContext, useNodeCardInteraction } from '../../node-card/interactionSeam';
import { NodeUploadRootContext, useNodeUpload, type NodeUploadRoot } from './useNodeUpload';

export function NodeUploadProvider({ root, children }: { root: NodeUploadRoot; children: ReactNode }) {
  const surrounding = useNodeCardInteraction();
  const interaction = useMemo(() => ({ ...surrounding, useNodeUpload }), [surrounding]);
  return (
    <NodeUploadRootContext.Provider value={root}>
      <NodeCardInteractionContext.Provider value={interaction}>{children}</NodeCardInteractionContext.Provider>
    </NodeUploadRootContext.Provider>
  );
}
