// Runtime log categories: the writer's area, shown as the pill of each entry.

export const LOG_CATEGORIES = {
  console: 'console',
  runtime: 'runtime',
  projectSave: 'project-save',
  dragImport: 'drag-import',
  nodeCreate: 'node-create',
  nodeDelete: 'node-delete',
  assetLibrary: 'asset-library',
  general: 'general',
} as const;

export type LogCategory = (typeof LOG_CATEGORIES)[keyof typeof LOG_CATEGORIES];
