// The preset manager: the list of prompt presets beside the editor of the one being edited. Loaded
// on demand; only the drafts of the preset being edited are its own, so a key redraws the editor alone.
import { Plus, Settings2, Trash2, X } from 'lucide-react';
import { useRef, useState } from 'react';
import { useBlockingDialog } from '../../foundation/blockingDialog';
import type { Translate } from '../../foundation/translate';
import { Z_INDEX } from '../../foundation/zIndex';
import type { PromptPreset } from './promptPresets';
import { useDismissOnEscape } from '../../foundation/useDismissOnEscape';

export const PRESET_MANAGER_TEST_ID = 'preset-manager';

export interface PresetManagerModalProps {
  isLight: boolean;
  width: number;
  headerFontSize: number;
  promptPresets: readonly PromptPreset[];
  editingSharedPresetId: string | null;
  startEditingSharedPreset(preset: PromptPreset): void;
  handleCreateSharedPreset(): void;
  handleSaveSharedPreset(name: string, content: string): void;
  handleDeleteSharedPreset(id: string): void;
  onClose(): void;
  t: Translate;
}

export function PresetManagerModal(props: PresetManagerModalProps) {
  const blockingRef = useRef<HTMLDivElement>(null);
  useBlockingDialog(blockingRef);
  useDismissOnEscape(props.onClose);
  const { isLight, t } = props;
  const editing = props.promptPresets.find((preset) => preset.id === props.editingSharedPresetId) ?? null;
  const border = isLight ? 'border-black/10' : 'border-white/10';
  const field = `w-full rounded-xl border px-3 py-2 text-sm outline-none ${border} ${
    isLight ? 'bg-black/[0.03]' : 'bg-white/5'
  }`;
  const hover = isLight ? 'hover:bg-black/5' : 'hover:bg-white/10';
  return (
    <div
      ref={blockingRef}
      role="dialog"
      aria-modal="true"
      aria-label={t('presetManage')}
      data-testid={PRESET_MANAGER_TEST_ID}
      className={`fixed left-1/2 top-1/2 flex -translate-x-1/2 -translate-y-1/2 flex-col shadow-2xl ${
        isLight ? 'bg-white text-neutral-900' : 'bg-neutral-900 text-neutral-100'
      }`}
      style={{
        width: props.width,
        maxWidth: 'calc(100vw - 48px)',
        maxHeight: 'min(520px, calc(100vh - 96px))',
        borderRadius: 24,
        zIndex: Z_INDEX.presetManager,
      }}
      onMouseDown={(event) => event.stopPropagation()}
      onClick={(event) => event.stopPropagation()}
    >
      <div className={`flex items-center gap-2 border-b px-5 py-3 ${border}`}>
        <h2 className="flex-1 font-semibold" style={{ fontSize: props.headerFontSize }}>
          {t('presetManage')}
        </h2>
        <button
          type="button"
          className={`flex items-center gap-1 rounded-lg px-2 py-1 text-xs ${hover}`}
          onClick={props.handleCreateSharedPreset}
        >
          <Plus size={14} />
          {t('newPreset')}
        </button>
        <button type="button" aria-label={t('close')} className={`rounded-lg p-1 ${hover}`} onClick={props.onClose}>
          <X size={16} />
        </button>
      </div>
      <div className="flex min-h-0" style={{ height: 'min(430px, calc(100vh - 190px))' }}>
        <ul className={`w-[200px] shrink-0 overflow-y-auto border-r p-2 ${border}`}>
          {props.promptPresets.map((preset) => (
            <li key={preset.id} className="group relative">
              <button
                type="button"
                data-preset-id={preset.id}
                className={`flex w-full flex-col rounded-lg px-2 py-1.5 pr-7 text-left ${
                  preset.id === props.editingSharedPresetId ? 'bg-blue-500/15' : hover
                }`}
                onClick={() => props.startEditingSharedPreset(preset)}
              >
                <span className="truncate text-[12px] font-medium">{preset.name}</span>
                <span className="truncate text-[11px] opacity-75">{preset.content}</span>
              </button>
              <button
                type="button"
                title={t('delete')}
                aria-label={t('delete')}
                className="absolute right-1 top-1/2 hidden -translate-y-1/2 rounded p-1 text-red-500 group-hover:block"
                onClick={() => props.handleDeleteSharedPreset(preset.id)}
              >
                <Trash2 size={12} />
              </button>
            </li>
          ))}
        </ul>
        {editing ? (
          <PresetEditor
            key={editing.id}
            preset={editing}
            field={field}
            hover={hover}
            t={t}
            onSave={props.handleSaveSharedPreset}
          />
        ) : (
          <div className="flex flex-1 flex-col items-center justify-center gap-2 opacity-60">
            <Settings2 size={28} />
            <span className="text-sm font-medium">{t('presetManage')}</span>
            <span className="text-xs">{t('presets')}</span>
          </div>
        )}
      </div>
    </div>
  );
}

interface PresetEditorProps {
  preset: PromptPreset;
  field: string;
  hover: string;
  t: Translate;
  onSave(name: string, content: string): void;
}

function PresetEditor({ preset, field, hover, t, onSave }: PresetEditorProps) {
  const [name, setName] = useState(preset.name);
  const [content, setContent] = useState(preset.content);
  return (
    <div className="flex min-w-0 flex-1 flex-col gap-3 p-4">
      <input
        aria-label={t('customPreset')}
        className={field}
        placeholder={t('customPreset')}
        value={name}
        onChange={(event) => setName(event.target.value)}
      />
      <textarea
        aria-label={t('presetPlaceholder')}
        className={`${field} flex-1 resize-none`}
        placeholder={t('presetPlaceholder')}
        value={content}
        onChange={(event) => setContent(event.target.value)}
      />
      <div className="flex justify-end gap-2">
        <button
          type="button"
          className={`rounded-xl px-4 py-2 text-sm ${hover}`}
          onClick={() => {
            setName(preset.name);
            setContent(preset.content);
          }}
        >
          {t('cancel')}
        </button>
        <button
          type="button"
          className="rounded-xl bg-blue-600 px-4 py-2 text-sm text-white hover:bg-blue-500"
          onClick={() => onSave(name, content)}
        >
          {t('save')}
        </button>
      </div>
    </div>
  );
}
