// The project sidebar: one row per project (switch, rename by double click, delete with a
// confirmation) and a button for a new project.
import { Plus, Trash2, X } from 'lucide-react';
import { useState } from 'react';
import { isUntitledProjectName } from '../projects/saveStatus';
import { useDraftText } from '../foundation/draftText';
import type { Translate } from '../foundation/translate';
import { useDismissOnEscape } from '../foundation/useDismissOnEscape';
import { Z_INDEX } from '../foundation/zIndex';
import { uiFontSizes } from './chromeLayout';
import type { ProjectActions } from './projectActions';

export const PROJECT_SIDEBAR_TEST_ID = 'project-sidebar';
export const PROJECT_ROW_TEST_ID = 'project-row';

export interface ProjectSidebarProps {
  isLight: boolean;
  width: number;
  t: Translate;
  projects: ReadonlyArray<{ id: string; name: string }>;
  currentProjectId: string;
  actions: Pick<ProjectActions, 'selectProject' | 'renameProject' | 'deleteProject' | 'createProject'>;
  onClose(): void;
}

const fonts = uiFontSizes.leftSidebar;

export const shownProjectName = (name: string, t: Translate) =>
  isUntitledProjectName(name) ? t('untitledProject') : name;

function ProjectRow({
  project,
  isCurrent,
  canDelete,
  isLight,
  t,
  actions,
}: {
  project: { id: string; name: string };
  isCurrent: boolean;
  canDelete: boolean;
  isLight: boolean;
  t: Translate;
  actions: ProjectSidebarProps['actions'];
}) {
  const { draft, begin, inputProps } = useDraftText({
    finish: (value) => {
      if (value !== null) actions.renameProject(project.id, value);
    },
  });
  const [confirming, setConfirming] = useState(false);
  const name = shownProjectName(project.name, t);
  const hover = isLight ? 'hover:bg-black/5' : 'hover:bg-white/5';
  const highlight = isCurrent ? (isLight ? 'bg-black/[0.06]' : 'bg-white/10') : '';

  return (
    <div
      data-testid={PROJECT_ROW_TEST_ID}
      data-project-id={project.id}
      aria-current={isCurrent || undefined}
      className={`group flex items-center gap-2 rounded-xl px-3 py-2.5 ${hover} ${highlight}`}
      style={{ fontSize: fonts.itemText }}
    >
      {draft !== null ? (
        <input
          autoFocus
          aria-label={name}
          {...inputProps}
          className={`min-w-0 flex-1 rounded px-1 outline-none ${isLight ? 'bg-black/5' : 'bg-white/10'}`}
        />
      ) : (
        <button
          type="button"
          className="min-h-6 min-w-0 flex-1 truncate text-left"
          title={name}
          onClick={() => void actions.selectProject(project.id)}
          onDoubleClick={() => begin(name)}
        >
          {name}
        </button>
      )}
      {isCurrent && (
        <span className="shrink-0 opacity-60" style={{ fontSize: fonts.metaText }}>
          {t('current')}
        </span>
      )}
      {confirming ? (
        <span className="flex shrink-0 gap-1" style={{ fontSize: fonts.metaText }}>
          <button
            type="button"
            className="min-h-6 rounded-md bg-red-500 px-2 py-0.5 text-white"
            onClick={() => {
              setConfirming(false);
              void actions.deleteProject(project.id);
            }}
          >
            {t('confirm')}
          </button>
          <button
            type="button"
            className={`min-h-6 rounded-md px-2 py-0.5 ${hover}`}
            onClick={() => setConfirming(false)}
          >
            {t('cancel')}
          </button>
        </span>
      ) : (
        <button
          type="button"
          aria-label={canDelete ? t('deleteProject') : t('keepOneProject')}
          title={canDelete ? t('deleteProject') : t('keepOneProject')}
          aria-disabled={!canDelete}
          onClick={() => canDelete && setConfirming(true)}
          className={`flex h-6 w-6 shrink-0 items-center justify-center rounded-md opacity-0 group-hover:opacity-100 focus:opacity-100 ${
            canDelete ? 'hover:text-red-500' : 'cursor-not-allowed'
          }`}
        >
          <Trash2 size={14} aria-hidden />
        </button>
      )}
    </div>
  );
}

export function ProjectSidebar({
  isLight,
  width,
  t,
  projects,
  currentProjectId,
  actions,
  onClose,
}: ProjectSidebarProps) {
  useDismissOnEscape(onClose);
  return (
    <aside
      data-testid={PROJECT_SIDEBAR_TEST_ID}
      aria-label={t('projectManage')}
      className="zelk-slide-in-left fixed top-0 bottom-0 left-0 flex flex-col border-r shadow-2xl"
      style={{
        width,
        background: isLight ? '#ffffff' : '#141414',
        borderColor: isLight ? 'rgba(0,0,0,0.08)' : 'rgba(255,255,255,0.08)',
        zIndex: Z_INDEX.projectSidebar,
      }}
      onMouseDown={(event) => event.stopPropagation()}
    >
      <div className="flex items-center justify-between px-4 pt-5 pb-3">
        <span className="font-semibold" style={{ fontSize: fonts.headerText }}>
          {t('projectManage')}
        </span>
        <button
          type="button"
          aria-label={t('close')}
          onClick={onClose}
          className={`flex h-6 w-6 items-center justify-center rounded-md ${isLight ? 'hover:bg-black/5' : 'hover:bg-white/10'}`}
        >
          <X size={16} aria-hidden />
        </button>
      </div>
      <div className="settings-scroll-area flex flex-1 flex-col gap-1 overflow-y-auto px-2 pb-4">
        {projects.map((project) => (
          <ProjectRow
            key={project.id}
            project={project}
            isCurrent={project.id === currentProjectId}
            canDelete={projects.length > 1}
            isLight={isLight}
            t={t}
            actions={actions}
          />
        ))}
        <button
          type="button"
          onClick={() => void actions.createProject()}
          className="mt-2 flex items-center justify-center gap-1.5 rounded-xl border border-dashed py-2.5"
          style={{
            fontSize: 13,
            color: '#666666',
            borderColor: isLight ? 'rgba(0,0,0,0.15)' : 'rgba(255,255,255,0.15)',
          }}
        >
          <Plus size={14} aria-hidden />
          {t('newProject')}
        </button>
      </div>
    </aside>
  );
}
