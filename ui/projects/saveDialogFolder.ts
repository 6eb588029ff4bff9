// The folder where the save panels of whole projects (a .zelk file, a portable folder) open: the
// save folder the user chose, else the home folder. A bare file name would open the panel in the
// process's working folder, which is nothing the user chose.
import { shellPaths } from './shellFiles';
import { getSavePath } from './storageLocation';

export async function projectSaveDialogFolder(): Promise<string | null> {
  const saveFolder = getSavePath();
  if (saveFolder) return saveFolder;
  try {
    return await shellPaths.home();
  } catch {
    return null;
  }
}

/** The offered name inside the folder; the bare name without one. */
export const inDialogFolder = (folder: string | null, fileName: string): string =>
  folder ? `${folder.replace(/[\\/]+$/, '')}/${fileName}` : fileName;
