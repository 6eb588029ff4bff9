// All templates inside the library browser: "最近使用" or "我的模板" (filtered by the search).
import { X } from 'lucide-react';
import type { TemplateRecord } from './templateRecords';
import { iconButtonClass, searchFieldClass, TemplateCard, TEMPLATE_VIEW_TEXTS } from './TemplatePopup';
import type { PreviewUrlOf } from './TemplatePreview';

export type TemplateBrowserSection = 'recent' | 'mine';
export const TEMPLATE_BROWSER_TEST_ID = 'template-browser';

export interface TemplateBrowserProps {
  isLight: boolean;
  templateBrowserSection: TemplateBrowserSection;
  setTemplateBrowserSection(section: TemplateBrowserSection): void;
  templateSearch: string;
  setTemplateSearch(value: string): void;
  selectedTemplateCandidates: readonly string[];
  onCreateTemplate(): void;
  templatesToShow: readonly TemplateRecord[];
  applyTemplateToCanvas(template: TemplateRecord): void;
  currentProjectId: string;
  getRuntimeMediaPreviewUrl: PreviewUrlOf;
  resolveNodeContent: PreviewUrlOf;
  onClose(): void;
}

const SECTIONS: ReadonlyArray<{ key: TemplateBrowserSection; label: string }> = [
  { key: 'recent', label: TEMPLATE_VIEW_TEXTS.recent },
  { key: 'mine', label: TEMPLATE_VIEW_TEXTS.title },
];

export function TemplateBrowser(props: TemplateBrowserProps) {
  const { isLight } = props;
  const inverted = isLight ? 'bg-neutral-900 text-white' : 'bg-white text-neutral-900';
  return (
    <div data-testid={TEMPLATE_BROWSER_TEST_ID} className="flex h-full min-h-0">
      <nav
        className={`flex w-[220px] shrink-0 flex-col gap-1 border-r p-4 ${isLight ? 'border-black/10' : 'border-white/10'}`}
      >
        <h2 className="mb-2 text-base font-semibold">{TEMPLATE_VIEW_TEXTS.title}</h2>
        {SECTIONS.map((section) => (
          <button
            key={section.key}
            type="button"
            aria-pressed={props.templateBrowserSection === section.key}
            className={`rounded-xl px-3 py-2 text-left text-sm ${
              props.templateBrowserSection === section.key ? inverted : iconButtonClass(isLight)
            }`}
            onClick={() => props.setTemplateBrowserSection(section.key)}
          >
            {section.label}
          </button>
        ))}
      </nav>
      <div className="flex min-w-0 flex-1 flex-col gap-3 p-4">
        <div className="flex items-center gap-2">
          <span className="text-sm font-semibold">{TEMPLATE_VIEW_TEXTS.all}</span>
          <input
            className={`${searchFieldClass(isLight)} flex-1`}
            placeholder={TEMPLATE_VIEW_TEXTS.search}
            value={props.templateSearch}
            onChange={(event) => props.setTemplateSearch(event.target.value)}
          />
          <button
            type="button"
            className="rounded-xl px-4 py-2 text-sm text-white"
            style={{ background: '#3b82f6' }}
            onClick={props.onCreateTemplate}
          >
            {TEMPLATE_VIEW_TEXTS.create}
          </button>
          <button type="button" aria-label="关闭" className={iconButtonClass(isLight)} onClick={props.onClose}>
            <X size={16} />
          </button>
        </div>
        {props.selectedTemplateCandidates.length < 2 && (
          <p className="text-xs opacity-60">{TEMPLATE_VIEW_TEXTS.createHint}</p>
        )}
        <div className="grid min-h-0 flex-1 auto-rows-min grid-cols-5 gap-3 overflow-y-auto">
          {props.templatesToShow.map((template) => (
            <TemplateCard
              key={template.id}
              template={template}
              previewHeight={180}
              currentProjectId={props.currentProjectId}
              getRuntimeMediaPreviewUrl={props.getRuntimeMediaPreviewUrl}
              resolveNodeContent={props.resolveNodeContent}
              onApply={props.applyTemplateToCanvas}
            />
          ))}
        </div>
      </div>
    </div>
  );
}
