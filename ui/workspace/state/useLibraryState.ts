// The library state the root keeps for the library panels: which browser view is open, the asset
// detail, the active role card, and the user's role overrides.
import { useCallback, useMemo, useState } from 'react';
import { MediaImportError } from '../../media/mediaImportErrors';
import { isImageFile } from '../../media/mediaKinds';
import {
  mergeRoleOverride,
  readRoleOverrides,
  writeRoleOverrides,
  type RoleOverride,
  type RoleOverrides,
} from '../../libraries/roles/roleOverrides';
import { blobToDataUrl } from '../../storyboard/boardBitmaps';
import { useLatest, useMirroredState } from '../../foundation/stateRefs';
import type { LibraryBrowserView } from '../../libraries/assets/BrowserModal';

export const ROLE_IMAGE_TEXTS = {
  updated: '角色图片已更新',
  /** Local storage refused the picture (over its quota): it lasts only until the page closes. */
  notKept: '角色图片保存失败，仅本次有效',
  readFailed: '角色图片读取失败',
} as const;

/** What the active role view needs of a card. */
export interface RoleCardLike {
  id: string;
  prompt?: string;
  image?: string;
}

export interface LibraryStateParts {
  showToast(message: string): void;
  getMediaImportMessage(error: unknown): string;
}

export function useLibraryState<Role extends RoleCardLike = RoleCardLike>(parts: LibraryStateParts) {
  const latest = useLatest(parts);
  const [browserView, setBrowserView] = useState<LibraryBrowserView | null>(null);
  const [assetDetailId, setAssetDetailId] = useState<string | null>(null);
  /** The asset selected in the library panel (a click, or the press that starts a drag). */
  const [selectedAssetId, setSelectedAssetId] = useState<string | null>(null);
  const [activeRole, setActiveRole] = useState<Role | null>(null);
  const {
    value: roleOverrides,
    set: setRoleOverrides,
    ref: overridesRef,
  } = useMirroredState<RoleOverrides>(readRoleOverrides);

  /** Merges the patch into the role's override and into the open role when it is that card. */
  const updateRoleOverride = useCallback(
    (roleId: string, patch: RoleOverride): boolean => {
      const next = mergeRoleOverride(overridesRef.current, roleId, patch);
      const kept = writeRoleOverrides(next);
      setRoleOverrides(next);
      setActiveRole((role) => (role && role.id === roleId ? { ...role, ...patch } : role));
      return kept;
    },
    [overridesRef, setRoleOverrides],
  );

  const replaceRoleImage = useCallback(
    async (roleId: string, file: File) => {
      const { showToast, getMediaImportMessage } = latest.current;
      if (!isImageFile(file)) {
        showToast(getMediaImportMessage(new MediaImportError('unsupported-media', file.name)));
        return;
      }
      let image: string;
      try {
        image = await blobToDataUrl(file);
      } catch {
        showToast(ROLE_IMAGE_TEXTS.readFailed);
        return;
      }
      const kept = updateRoleOverride(roleId, { image });
      showToast(kept ? ROLE_IMAGE_TEXTS.updated : ROLE_IMAGE_TEXTS.notKept);
    },
    [latest, updateRoleOverride],
  );

  const closeLibraryViews = useCallback(() => {
    setBrowserView(null);
    setAssetDetailId(null);
    setActiveRole(null);
  }, []);

  return useMemo(
    () => ({
      browserView,
      setBrowserView,
      assetDetailId,
      setAssetDetailId,
      selectedAssetId,
      setSelectedAssetId,
      activeRole,
      setActiveRole,
      roleOverrides,
      updateRoleOverride,
      replaceRoleImage,
      closeLibraryViews,
    }),
    [
      browserView,
      assetDetailId,
      selectedAssetId,
      activeRole,
      roleOverrides,
      updateRoleOverride,
      replaceRoleImage,
      closeLibraryViews,
    ],
  );
}

export type LibraryState<Role extends RoleCardLike = RoleCardLike> = ReturnType<typeof useLibraryState<Role>>;
