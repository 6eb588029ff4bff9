// The root's role library: category, search, the shown card with its overrides, and applying it.
import { useCallback, useMemo, useRef, useState } from 'react';
import type { CommitGraphInsert } from '../../canvas/graph/guardedInsert';
import type { WorldPoint } from '../../canvas/geometry/space';
import { useLatest } from '../../canvas/workspace/stateRefs';
import type { HistoryItem } from '../../projects/snapshot';
import { applyRoleToCanvas } from './applyRole';
import {
  ALL_CATEGORY,
  applyRoleOverrides,
  builtInRoleCards,
  filterRoles,
  roleCategories,
  type RoleCard,
  type RoleOverrides,
} from './roleCards';

export interface RoleLibraryDeps {
  overrides: RoleOverrides;
  activeRoleId: string | null;
  setActiveRoleId(id: string | null): void;
  commitInsert: CommitGraphInsert;
  getViewportCenterWorld(): WorldPoint;
  prependHistoryItem(item: HistoryItem): void;
  showToast(message: string): void;
}

export function useRoleLibrary(deps: RoleLibraryDeps) {
  const [roleLibraryCategory, setRoleLibraryCategory] = useState(ALL_CATEGORY);
  const [roleLibrarySearch, setRoleLibrarySearch] = useState('');
  const imageInputRef = useRef<HTMLInputElement>(null);
  const latest = useLatest(deps);

  const roles = useMemo(() => applyRoleOverrides(builtInRoleCards, deps.overrides), [deps.overrides]);
  const categories = useMemo(() => roleCategories(roles), [roles]);
  const filteredRoleItems = useMemo(
    () => filterRoles(roles, roleLibraryCategory, roleLibrarySearch),
    [roles, roleLibraryCategory, roleLibrarySearch],
  );
  // the shown card always carries the latest overrides
  const activeRole = roles.find((card) => card.id === deps.activeRoleId) ?? null;

  const { setActiveRoleId } = deps;
  const setActiveRoleItem = useCallback(
    (card: RoleCard | null) => setActiveRoleId(card?.id ?? null),
    [setActiveRoleId],
  );

  const applyRole = useCallback(
    (card: RoleCard) => {
      const d = latest.current;
      return applyRoleToCanvas(card, {
        commitInsert: d.commitInsert,
        getViewportCenterWorld: d.getViewportCenterWorld,
        prependHistoryItem: d.prependHistoryItem,
        closeRoleView: () => latest.current.setActiveRoleId(null),
        showToast: d.showToast,
      });
    },
    [latest],
  );

  return {
    roleCategories: categories,
    roleLibraryCategory,
    setRoleLibraryCategory,
    roleLibrarySearch,
    setRoleLibrarySearch,
    filteredRoleItems,
    activeRole,
    setActiveRoleItem,
    imageInputRef,
    applyRole,
  };
}

export type RoleLibrary = ReturnType<typeof useRoleLibrary>;
