// The chats of this session, newest first; an entry opens the chat, its button removes it.
import { ArrowLeft, MessageSquare, Trash2 } from 'lucide-react';
import { uiFontSizes } from '../../chrome/chromeLayout';
import { TEST_IDS } from '../../foundation/testIds';
import type { ChatHistoryEntry } from './chatHistory';

const sizes = uiFontSizes.copilot;
// the same Chinese date whatever the interface language
const ENTRY_DATE = new Intl.DateTimeFormat('zh-CN', {
  month: 'long',
  day: 'numeric',
  hour: '2-digit',
  minute: '2-digit',
});

export const DELETE_ENTRY_LABEL = '删除记录';

export interface ChatHistoryListProps {
  history: readonly ChatHistoryEntry[];
  isLight: boolean;
  t(key: string): string;
  onBack(): void;
  onSelect(entry: ChatHistoryEntry): void;
  onDelete(id: string): void;
}

export function ChatHistoryList({ history, isLight, t, onBack, onSelect, onDelete }: ChatHistoryListProps) {
  const muted = isLight ? 'text-neutral-500' : 'text-neutral-400';
  return (
    <div data-testid={TEST_IDS.chatHistoryList} className="flex min-h-0 flex-1 flex-col px-4 pb-4">
      <div className="flex items-center gap-2 py-2">
        <button type="button" data-testid={TEST_IDS.chatHistoryBack} aria-label={t('chatHistory')} onClick={onBack}>
          <ArrowLeft size={sizes.actionIcon} />
        </button>
        <span className="font-semibold" style={{ fontSize: sizes.title }}>
          {t('chatHistory')}
        </span>
      </div>
      {history.length === 0 ? (
        <div className={`flex flex-1 flex-col items-center justify-center gap-2 ${muted}`} style={{ fontSize: 17 }}>
          <MessageSquare size={48} />
          <span>{t('noChatHistory')}</span>
          <span>{t('startNewChat')}</span>
        </div>
      ) : (
        <ul className="flex min-h-0 flex-1 flex-col gap-2 overflow-y-auto">
          {[...history].reverse().map((entry) => (
            <li key={entry.id} className="group relative">
              <button
                type="button"
                data-testid={TEST_IDS.chatHistoryEntry}
                className={`w-full rounded-xl px-3 py-2 pr-9 text-left ${isLight ? 'hover:bg-black/5' : 'hover:bg-white/10'}`}
                onClick={() => onSelect(entry)}
              >
                <div className="truncate" style={{ fontSize: sizes.body }}>
                  {entry.title}
                </div>
                <div className={muted} style={{ fontSize: 14 }}>
                  {ENTRY_DATE.format(new Date(entry.timestamp))} · {entry.messages.length} {t('messages')}
                </div>
              </button>
              <button
                type="button"
                data-testid={TEST_IDS.chatHistoryDelete}
                title={DELETE_ENTRY_LABEL}
                aria-label={DELETE_ENTRY_LABEL}
                className="absolute top-1/2 right-2 hidden -translate-y-1/2 group-hover:block"
                onClick={() => onDelete(entry.id)}
              >
                <Trash2 size={16} />
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
