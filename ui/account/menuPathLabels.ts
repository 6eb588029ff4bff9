// The folder labels of the account menu's save settings.
import { SAVE_SETTINGS_TEXTS } from './profileTexts';

const filled = (value: string | null | undefined) => (typeof value === 'string' && value.trim() ? value : '');

/** The workspace's absolute base path, else the save path, else the app-local store. */
export const storagePathLabel = (absoluteBasePath?: string | null, savePath?: string | null) =>
  filled(absoluteBasePath) || filled(savePath) || SAVE_SETTINGS_TEXTS.localStorageLabel;

export const exportPathLabel = (exportPath?: string | null) =>
  filled(exportPath) || SAVE_SETTINGS_TEXTS.defaultExportLabel;
