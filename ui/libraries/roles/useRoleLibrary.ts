// The root's role library: category, search, the shown card with its overrides, and applying it.
import { useCallback, useMemo, useRef, useState } from 'react';
import type { CommitGraphInsert } from '../../canvas/graph/guardedInsert';
import type { WorldPoint } from '../../canvas/geometry/space';
import { useLatest } from '../../foundation/stateRefs';
import type { RoleOverrides } from './roleOverrides';
import { applyRoleToCanvas } from './applyRole';
import {
  ALL_CATEGORY,
  applyRoleOverrides,
  builtInRoleCards,
  filterRoles,
  roleCategories,
  type RoleCard,
} from './roleCards';
import type { HistoryItem } from '../../projects/snapshot';

export interface RoleLibraryDeps {
  overrides: RoleOverrides;
  /** The shown card; the library state keeps it in step with its overrides. */
  activeRole: RoleCard | null;
  setActiveRole(card: RoleCard | null): void;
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
  const applyRole = useCallback(
    (card: RoleCard) => {
      const d = latest.current;
      return applyRoleToCanvas(card, {
        commitInsert: d.commitInsert,
        getViewportCenterWorld: d.getViewportCenterWorld,
        prependHistoryItem: d.prependHistoryItem,
        closeRoleView: () => latest.current.setActiveRole(null),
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
    imageInputRef,
    applyRole,
  };
}

export type RoleLibrary = ReturnType<typeof useRoleLibrary>;
