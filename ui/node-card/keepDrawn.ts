// The stage draws only the cards near the view. A card with a part open that lives outside it (the
// media or audio workbench, an edited name) asks to stay drawn through this context.
import { createContext, useContext, useLayoutEffect } from 'react';

export type KeepDrawn = (id: string, keep: boolean) => void;

export const KeepDrawnContext = createContext<KeepDrawn | null>(null);

/** Keeps the card drawn while `keep` holds, whatever the view. */
export function useKeepDrawn(id: string, keep: boolean): void {
  const keepDrawn = useContext(KeepDrawnContext);
  useLayoutEffect(() => {
    if (!keepDrawn || !keep) return undefined;
    keepDrawn(id, true);
    return () => keepDrawn(id, false);
  }, [keepDrawn, id, keep]);
}
