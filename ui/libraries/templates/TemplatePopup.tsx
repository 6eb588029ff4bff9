// The rail's template popup: search, the save button for the current selection, and the recently
// used templates. The list shows the recent ones whatever the search says; the browser filters.
import { LayoutGrid, LayoutTemplate, X } from 'lucide-react';
import type { CSSProperties, RefObject } from 'react';
import type { TemplateSaveDraft } from '../../canvas/interactionState';
import { useDismissOnEscape } from '../../foundation/useDismissOnEscape';
import type { TemplateRecord } from './templateRecords';
import { TemplatePreview, type PreviewUrlOf } from './TemplatePreview';
import type { LibraryBrowserView } from '../assets/BrowserModal';

export const TEMPLATE_POPUP_TEST_ID = 'template-popup';
export const TEMPLATE_CARD_TEST_ID = 'template-card';
export const TEMPLATE_VIEW_TEXTS = {
  title: '我的模板',
  browseAll: '浏览全部',
  search: '搜索模板...',
  saveCurrent: '将当前分组保存为模板',
  empty: '暂无模板',
  emptyHint: '先将画布分组后保存为模板',
  recent: '最近使用',
  all: '全部',
  create: '创建',
  createHint: '选择多个节点或分组后可保存为模板。',
} as const;

export interface TemplatePopupProps {
  popupRef: RefObject<HTMLDivElement | null>;
  isLight: boolean;
  shellStyle: CSSProperties;
  contentStyle: CSSProperties;
  scrollAreaStyle: CSSProperties;
  templateSearch: string;
  setTemplateSearch(value: string): void;
  selectedTemplateCandidates: readonly string[];
  setTemplateSaveDraft(draft: TemplateSaveDraft): void;
  recentTemplates: readonly TemplateRecord[];
  applyTemplateToCanvas(template: TemplateRecord): void;
  currentProjectId: string;
  getRuntimeMediaPreviewUrl: PreviewUrlOf;
  setBrowserModal(view: LibraryBrowserView): void;
  onClose(): void;
}

export const searchFieldClass = (isLight: boolean) =>
  `w-full rounded-xl border px-3 py-2 text-sm outline-none ${
    isLight ? 'border-black/10 bg-black/[0.03]' : 'border-white/10 bg-white/5'
  }`;
export const iconButtonClass = (isLight: boolean) =>
  `rounded-lg p-1.5 ${isLight ? 'hover:bg-black/5' : 'hover:bg-white/10'}`;

export function TemplatePopup({ popupRef, ...props }: TemplatePopupProps) {
  const { isLight } = props;
  useDismissOnEscape(props.onClose);
  const candidates = props.selectedTemplateCandidates;
  return (
    <div
      ref={popupRef}
      data-testid={TEMPLATE_POPUP_TEST_ID}
      className={`fixed flex flex-col overflow-hidden shadow-2xl ${
        isLight ? 'bg-white text-neutral-900' : 'bg-neutral-900 text-neutral-100'
      }`}
      style={props.shellStyle}
      onMouseDown={(event) => event.stopPropagation()}
    >
      <div className="flex flex-col" style={props.contentStyle}>
        <div className="flex items-center gap-1 px-4 pb-2 pt-4">
          <h2 className="flex-1 font-semibold" style={{ fontSize: 16 }}>
            {TEMPLATE_VIEW_TEXTS.title}
          </h2>
          <button
            type="button"
            title={TEMPLATE_VIEW_TEXTS.browseAll}
            aria-label={TEMPLATE_VIEW_TEXTS.browseAll}
            className={iconButtonClass(isLight)}
            onClick={() => props.setBrowserModal('templates')}
          >
            <LayoutGrid size={16} />
          </button>
          <button type="button" aria-label="关闭" className={iconButtonClass(isLight)} onClick={props.onClose}>
            <X size={16} />
          </button>
        </div>
        {/* everything below the header scrolls, so a short popup still reaches every template */}
        <div className="flex min-h-0 flex-1 flex-col gap-3 overflow-y-auto px-4 pb-4" style={props.scrollAreaStyle}>
          <input
            className={searchFieldClass(isLight)}
            placeholder={TEMPLATE_VIEW_TEXTS.search}
            value={props.templateSearch}
            onChange={(event) => props.setTemplateSearch(event.target.value)}
          />
          {candidates.length >= 2 && (
            <button
              type="button"
              className="shrink-0 rounded-xl bg-blue-600 px-3 py-2 text-sm text-white hover:bg-blue-500"
              onClick={() => props.setTemplateSaveDraft({ name: '', nodeIds: [...candidates] })}
            >
              {TEMPLATE_VIEW_TEXTS.saveCurrent}
            </button>
          )}
          {props.recentTemplates.length === 0 ? (
            <div className="flex flex-col items-center gap-1 py-8 text-center opacity-60">
              <LayoutTemplate size={28} />
              <span className="text-sm">{TEMPLATE_VIEW_TEXTS.empty}</span>
              <span className="text-xs">{TEMPLATE_VIEW_TEXTS.emptyHint}</span>
            </div>
          ) : (
            <div className="grid grid-cols-2 gap-2">
              {props.recentTemplates.map((template) => (
                <TemplateCard
                  key={template.id}
                  template={template}
                  previewHeight={112}
                  currentProjectId={props.currentProjectId}
                  getRuntimeMediaPreviewUrl={props.getRuntimeMediaPreviewUrl}
                  onApply={props.applyTemplateToCanvas}
                />
              ))}
            </div>
          )}
        </div>
      </div>
    </div>
  );
}

export function TemplateCard(props: {
  template: TemplateRecord;
  previewHeight: number;
  currentProjectId: string;
  getRuntimeMediaPreviewUrl: PreviewUrlOf;
  resolveNodeContent?: PreviewUrlOf;
  onApply(template: TemplateRecord): void;
}) {
  return (
    <button
      type="button"
      data-testid={TEMPLATE_CARD_TEST_ID}
      data-template-id={props.template.id}
      className="flex flex-col gap-1 rounded-xl p-1 text-left hover:bg-blue-500/10"
      onClick={() => props.onApply(props.template)}
    >
      <TemplatePreview
        template={props.template}
        currentProjectId={props.currentProjectId}
        getRuntimeMediaPreviewUrl={props.getRuntimeMediaPreviewUrl}
        resolveNodeContent={props.resolveNodeContent}
        height={props.previewHeight}
      />
      <span className="truncate px-1 text-xs">{props.template.name}</span>
    </button>
  );
}
