// The role library inside the library browser: categories at the left, the searchable card grid.
import { ChevronRight, X } from 'lucide-react';
import { iconButtonClass, searchFieldClass } from '../templates/TemplatePopup';
import type { RoleCard } from './roleCards';

export const ROLE_BROWSER_TEST_ID = 'role-library-browser';
export const ROLE_CARD_TEST_ID = 'role-card';
export const ROLE_BROWSER_TEXTS = {
  title: 'AI角色库',
  search: '搜索角色、提示词或风格...',
} as const;
/** Shown as labels only; they filter nothing. */
export const ROLE_STYLE_CHIPS = ['全部', '写实', '科幻', '古风', '现代', '角色板'] as const;

export interface RoleLibraryBrowserProps {
  isLight: boolean;
  roleCategories: readonly string[];
  roleLibraryCategory: string;
  setRoleLibraryCategory(category: string): void;
  roleLibrarySearch: string;
  setRoleLibrarySearch(value: string): void;
  filteredRoleItems: readonly RoleCard[];
  setActiveRoleItem(card: RoleCard): void;
  onClose(): void;
}

export function RoleLibraryBrowser(props: RoleLibraryBrowserProps) {
  const { isLight } = props;
  const inverted = isLight ? 'bg-neutral-900 text-white' : 'bg-white text-neutral-900';
  const line = isLight ? 'border-black/10' : 'border-white/10';
  return (
    <div data-testid={ROLE_BROWSER_TEST_ID} className="flex h-full min-h-0">
      <nav className={`flex w-[220px] shrink-0 flex-col gap-1 border-r p-4 ${line}`}>
        <h2 className="mb-2 text-base font-semibold">{ROLE_BROWSER_TEXTS.title}</h2>
        {props.roleCategories.map((category) => (
          <button
            key={category}
            type="button"
            aria-pressed={props.roleLibraryCategory === category}
            className={`flex items-center rounded-xl px-3 py-2 text-left text-sm ${
              props.roleLibraryCategory === category ? inverted : iconButtonClass(isLight)
            }`}
            onClick={() => props.setRoleLibraryCategory(category)}
          >
            <span className="flex-1">{category}</span>
            <ChevronRight size={14} />
          </button>
        ))}
      </nav>
      <div className="flex min-w-0 flex-1 flex-col gap-3 p-4">
        <div className="flex items-center gap-2">
          <input
            className={`${searchFieldClass(isLight)} flex-1`}
            placeholder={ROLE_BROWSER_TEXTS.search}
            value={props.roleLibrarySearch}
            onChange={(event) => props.setRoleLibrarySearch(event.target.value)}
          />
          <button type="button" aria-label="关闭" className={iconButtonClass(isLight)} onClick={props.onClose}>
            <X size={16} />
          </button>
        </div>
        <div className="flex flex-wrap gap-2">
          {ROLE_STYLE_CHIPS.map((chip) => (
            <span key={chip} className={`rounded-full border px-3 py-1 text-xs ${line}`}>
              {chip}
            </span>
          ))}
        </div>
        <div className="grid min-h-0 flex-1 auto-rows-min grid-cols-4 gap-3 overflow-y-auto">
          {props.filteredRoleItems.map((card) => (
            <button
              key={card.id}
              type="button"
              data-testid={ROLE_CARD_TEST_ID}
              data-role-id={card.id}
              className={`flex flex-col gap-1 overflow-hidden rounded-2xl border text-left ${line}`}
              onClick={() => props.setActiveRoleItem(card)}
            >
              <img src={card.image} alt="" className="w-full object-cover" style={{ height: 220 }} />
              <span className="px-3 pt-1 text-sm font-semibold">{card.name}</span>
              <span className="line-clamp-2 px-3 pb-3 text-xs opacity-60">{card.description}</span>
            </button>
          ))}
        </div>
      </div>
    </div>
  );
}
