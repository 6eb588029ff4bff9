// The folder labels of the account menu's save settings.
import { SAVE_SETTINGS_TEXTS } from './profileTexts';

const filled = (value: string | null | undefined) => (typeof value === 'string' && value.trim() ? value : '');

/**
 * Where the open project is kept: the workspace's absolute base path, else the save path. The menu
 * and the exit confirmation both name this folder, so they never disagree.
 */
export const storageFolderShown = (absoluteBasePath?: string | null, savePath?: string | null): string | null =>
  filled(absoluteBasePath) || filled(savePath) || null;

/** The folder the project is kept in, else the app-local store. */
export const storagePathLabel = (absoluteBasePath?: string | null, savePath?: string | null) =>
  storageFolderShown(absoluteBasePath, savePath) ?? SAVE_SETTINGS_TEXTS.localStorageLabel;

export const exportPathLabel = (exportPath?: string | null) =>
  filled(exportPath) || SAVE_SETTINGS_TEXTS.defaultExportLabel;
