// Local storage keys. Per-user keys live under the namespace (see storage.ts); the fixed keys sit
// outside it because they select or describe the namespace itself.

export const BASE_NAMESPACE = 'zelk_ai_studio';
export const ACCOUNT_NAMESPACE_INFIX = '_account_';
/** Keys of an earlier program version; each maps onto `zelk_ai_studio_` + the rest of its name. */
export const LEGACY_PREFIX = 'vartel_';
export const LEGACY_TARGET_PREFIX = `${BASE_NAMESPACE}_`;

export const FIXED_KEYS = {
  cloudToken: 'zelk_ai_studio_cloud_token',
  cloudAccountId: 'zelk_ai_studio_cloud_account_id',
  cachedAccountSession: 'zelk_ai_studio_cached_account_session',
  workspaceClaimedByAccount: 'zelk_ai_studio_workspace_claimed_by_account',
  legacyMigrated: 'zelk_ai_studio_legacy_migrated_v1',
  uiDefaultsVersion: 'zelk_ai_studio_ui_defaults_version',
} as const;

/** Names of namespaced keys (pass them to scopedStorageKey). */
export const SCOPED_KEYS = {
  uiPreferences: 'ui_preferences',
  canvasTheme: 'canvas_theme',
  lang: 'lang',
  minimapScale: 'minimap_scale',
  leftSidebarWidth: 'left_sidebar_width',
  rightSidebarWidth: 'right_sidebar_width',
  settingsSidebarWidth: 'settings_sidebar_width',
  appLogs: 'app_logs',
  appProfile: 'app_profile',
  projects: 'projects',
  currentProject: 'current_project',
  projectData: 'project_data',
  historyItems: 'history_items',
  projectLocks: 'project_locks',
  savePath: 'save_path',
  exportPath: 'export_path',
  /** JSON map project id → ms of the last recovery-copy write; decides which copy is newer at start. */
  projectSavedAt: 'project_saved_at',
  /** JSON array of the asset library's records, all projects together */
  assets: 'assets',
  /** JSON array of the prompt presets the node cards offer */
  promptPresets: 'prompt_presets',
  /** JSON array of the workflow templates, newest saved first; shared by every project */
  templates: 'templates',
  /** JSON map role id → {prompt?, image?}: the user's changes laid over the built-in role cards */
  roleLibraryOverrides: 'role_library_overrides',
} as const;

/** The keys the first signed-in account takes over from the base workspace, in copy order. */
export const CLAIMED_WORKSPACE_KEYS = [
  SCOPED_KEYS.projects,
  SCOPED_KEYS.currentProject,
  SCOPED_KEYS.projectData,
  SCOPED_KEYS.historyItems,
] as const;
