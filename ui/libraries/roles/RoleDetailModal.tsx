// One role card in full: its picture (replaceable), attributes, description and editable prompt.
import { useBlockingDialog } from '../../foundation/blockingDialog';
import { Upload, X } from 'lucide-react';
import { useRef, type ChangeEvent, type RefObject } from 'react';
import { Z_INDEX } from '../../foundation/zIndex';
import type { RoleCard } from './roleCards';
import { useDismissOnEscape } from '../../foundation/useDismissOnEscape';

export const ROLE_DETAIL_TEST_ID = 'role-detail';
export const ROLE_DETAIL_TEXTS = {
  replacePicture: '上传或替换图片',
  attributes: '角色属性',
  description: '描述区',
  prompt: '提示词',
  apply: '应用到画布',
} as const;

export interface RoleDetailModalProps {
  isLight: boolean;
  role: RoleCard;
  imageInputRef: RefObject<HTMLInputElement | null>;
  handleImageUpload(file: File | undefined): void;
  updatePrompt(roleId: string, prompt: string): void;
  onApplyToCanvas(role: RoleCard): void;
  onClose(): void;
}

export function RoleDetailModal({
  isLight,
  role,
  imageInputRef,
  handleImageUpload,
  updatePrompt,
  onApplyToCanvas,
  onClose,
}: RoleDetailModalProps) {
  const blockingRef = useRef<HTMLDivElement>(null);
  useBlockingDialog(blockingRef);
  useDismissOnEscape(onClose);
  const box = `flex flex-col gap-2 rounded-2xl border p-4 ${isLight ? 'border-black/10' : 'border-white/10'}`;
  const onPick = (event: ChangeEvent<HTMLInputElement>) => {
    handleImageUpload(event.target.files?.[0]);
    // the same file picked again must still arrive
    event.target.value = '';
  };
  return (
    <div
      ref={blockingRef}
      className="fixed inset-0 flex items-center justify-center backdrop-blur-sm"
      style={{ background: 'rgba(0,0,0,0.45)', zIndex: Z_INDEX.smallDialogBackdrop }}
      onMouseDown={(event) => {
        event.stopPropagation();
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-label={role.name}
        data-testid={ROLE_DETAIL_TEST_ID}
        className={`grid w-[1080px] max-w-[88vw] overflow-hidden shadow-2xl ${
          isLight ? 'bg-white text-neutral-900' : 'bg-neutral-900 text-neutral-100'
        }`}
        style={{
          gridTemplateColumns: '1.25fr 320px',
          maxHeight: '88vh',
          borderRadius: 28,
          zIndex: Z_INDEX.smallDialog,
        }}
      >
        <div className="relative min-h-0 bg-black/5">
          <img src={role.image} alt={role.name} className="h-full w-full object-cover" />
          <input ref={imageInputRef} type="file" accept="image/*" className="hidden" onChange={onPick} />
          <button
            type="button"
            className="absolute bottom-4 left-4 flex items-center gap-1 rounded-xl bg-black/60 px-3 py-2 text-sm text-white"
            onClick={() => imageInputRef.current?.click()}
          >
            <Upload size={14} />
            {ROLE_DETAIL_TEXTS.replacePicture}
          </button>
        </div>
        <div className="flex min-h-0 flex-col gap-3 overflow-y-auto p-5">
          <div className="flex items-start">
            <div className="flex-1">
              <h2 style={{ fontSize: 24 }} className="font-semibold">
                {role.name}
              </h2>
              <span className="text-sm opacity-60">{role.category}</span>
            </div>
            <button type="button" aria-label="关闭" className="rounded-lg p-1 hover:bg-black/10" onClick={onClose}>
              <X size={16} />
            </button>
          </div>
          <section className={box}>
            <h3 className="text-sm font-semibold">{ROLE_DETAIL_TEXTS.attributes}</h3>
            <dl className="grid grid-cols-2 gap-x-4 gap-y-1 text-xs">
              {role.attributes.map((attribute) => (
                <div key={attribute.label} className="flex justify-between gap-2">
                  <dt className="opacity-60">{attribute.label}</dt>
                  <dd>{attribute.value}</dd>
                </div>
              ))}
            </dl>
          </section>
          <section className={box}>
            <h3 className="text-sm font-semibold">{ROLE_DETAIL_TEXTS.description}</h3>
            <p className="text-xs">{role.description}</p>
          </section>
          <section className={`${box} flex-1`}>
            <h3 className="text-sm font-semibold">{ROLE_DETAIL_TEXTS.prompt}</h3>
            <textarea
              aria-label={ROLE_DETAIL_TEXTS.prompt}
              className="min-h-[120px] flex-1 resize-none bg-transparent text-xs outline-none"
              value={role.prompt}
              onChange={(event) => updatePrompt(role.id, event.target.value)}
            />
          </section>
          <button
            type="button"
            className="rounded-xl bg-blue-600 px-4 py-2 text-sm text-white hover:bg-blue-500"
            onClick={() => onApplyToCanvas(role)}
          >
            {ROLE_DETAIL_TEXTS.apply}
          </button>
        </div>
      </div>
    </div>
  );
}
