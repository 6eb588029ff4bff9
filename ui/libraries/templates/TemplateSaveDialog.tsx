// Naming a workflow template before it is saved.
import { DialogCard, primaryButton, secondaryButton } from '../../chrome/ProjectLockDialogs';
import type { TemplateSaveDraft } from '../../canvas/interactionState';
import { searchFieldClass } from './TemplatePopup';

export const TEMPLATE_SAVE_DIALOG_TEST_ID = 'template-save-dialog';
export const TEMPLATE_SAVE_TEXTS = {
  title: '保存为模板',
  hint: '只需要为这个工作流模板命名即可。',
  placeholder: '输入模板名称',
  cancel: '取消',
  save: '保存',
} as const;

export interface TemplateSaveDialogProps {
  isLight: boolean;
  draft: TemplateSaveDraft;
  setDraft(draft: TemplateSaveDraft): void;
  onClose(): void;
  onSave(name: string, nodeIds: string[]): void;
}

export function TemplateSaveDialog({ isLight, draft, setDraft, onClose, onSave }: TemplateSaveDialogProps) {
  return (
    <DialogCard
      isLight={isLight}
      testId={TEMPLATE_SAVE_DIALOG_TEST_ID}
      title={TEMPLATE_SAVE_TEXTS.title}
      backdrop="rgba(0,0,0,0.35)"
      onBackdrop={onClose}
    >
      <p className={`text-sm ${isLight ? 'text-neutral-500' : 'text-neutral-400'}`}>{TEMPLATE_SAVE_TEXTS.hint}</p>
      <input
        autoFocus
        aria-label={TEMPLATE_SAVE_TEXTS.placeholder}
        value={draft.name}
        placeholder={TEMPLATE_SAVE_TEXTS.placeholder}
        onChange={(event) => setDraft({ ...draft, name: event.target.value })}
        className={searchFieldClass(isLight)}
      />
      <div className="flex justify-end gap-2">
        <button type="button" className={secondaryButton(isLight)} onClick={onClose}>
          {TEMPLATE_SAVE_TEXTS.cancel}
        </button>
        <button type="button" className={primaryButton} onClick={() => onSave(draft.name, draft.nodeIds)}>
          {TEMPLATE_SAVE_TEXTS.save}
        </button>
      </div>
    </DialogCard>
  );
}
