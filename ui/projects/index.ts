// Project storage: where projects live, their files and media, the snapshot and the project store.
export * from './snapshot';
export * from './storedProjects';
export * from './storagePaths';
export * from './storageErrors';
export * from './storageLocation';
export * from './projectFiles';
export * from './exportFolder';
export * from './projectStoreTypes';
export { createProjectStore, LocalStorageWriteError, PROJECT_STORE_LOG, type ProjectStoreEngine } from './projectStore';
export { saveCurrentSnapshot } from './saveCurrentSnapshot';
export { useProjectStore } from './useProjectStore';
export { useSaveCurrentSnapshot } from './useSaveCurrentSnapshot';
