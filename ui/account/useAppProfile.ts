// The profile owned by the workspace root: written after every change, with the avatar waiting
// in the crop editor while it is picked.
import { useCallback, useEffect, useState } from 'react';
import { isImageDataUrl, loadAppProfile, saveAppProfile, type AppProfile } from './appProfile';
import { PROFILE_TEXTS } from './profileTexts';

export function readFileAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(typeof reader.result === 'string' ? reader.result : '');
    reader.onerror = () => reject(reader.error ?? new Error('read failed'));
    reader.readAsDataURL(file);
  });
}

export function useAppProfile({ showToast }: { showToast(message: string): void }) {
  const [appProfile, setAppProfile] = useState<AppProfile>(loadAppProfile);
  const [pendingAvatarDataUrl, setPendingAvatarDataUrl] = useState<string | null>(null);

  // also runs once after loading, so a repaired record is written back
  useEffect(() => saveAppProfile(appProfile), [appProfile]);

  const handleProfileAvatarUpload = useCallback(
    async (file?: Blob | null) => {
      if (!file) return;
      const dataUrl = await readFileAsDataUrl(file).catch(() => '');
      if (!isImageDataUrl(dataUrl)) {
        showToast(PROFILE_TEXTS.avatarReadFailed);
        return;
      }
      setPendingAvatarDataUrl(dataUrl);
    },
    [showToast],
  );

  const commitProfileAvatar = useCallback(
    (dataUrl: string) => {
      setAppProfile((previous) => ({ ...previous, avatarDataUrl: dataUrl }));
      setPendingAvatarDataUrl(null);
      showToast(PROFILE_TEXTS.avatarUpdated);
    },
    [showToast],
  );

  const cancelProfileAvatar = useCallback(() => setPendingAvatarDataUrl(null), []);

  return {
    appProfile,
    setAppProfile,
    handleProfileAvatarUpload,
    pendingAvatarDataUrl,
    commitProfileAvatar,
    cancelProfileAvatar,
  };
}

export type AppProfileControls = ReturnType<typeof useAppProfile>;
