// The conversation: its heading, the bubbles, and the spinner while an exchange runs; and the
// welcome block with two suggestions for an empty conversation.
import { Loader2, Sparkles } from 'lucide-react';
import { uiFontSizes } from '../../chrome/chromeLayout';
import { TEST_IDS } from '../../foundation/testIds';
import type { ChatMessage } from './chatHistory';
import { cutTitle } from './chatText';

const sizes = uiFontSizes.copilot;

export interface ChatMessageListProps {
  messages: readonly ChatMessage[];
  isLoading: boolean;
  isLight: boolean;
  t(key: string): string;
}

function bubbleClass(message: ChatMessage, isLight: boolean): string {
  if (message.role === 'user') return isLight ? 'bg-neutral-900 text-white' : 'bg-white text-neutral-900';
  if (message.kind === 'execution') {
    return isLight
      ? 'border border-green-600/40 bg-green-50 text-green-900'
      : 'border border-green-500/40 bg-green-950/60 text-green-100';
  }
  return isLight
    ? 'border border-black/10 bg-white text-neutral-800'
    : 'border border-white/10 bg-white/5 text-neutral-100';
}

export function ChatMessageList({ messages, isLoading, isLight, t }: ChatMessageListProps) {
  if (messages.length === 0) return null;
  const first = messages.find((message) => message.kind !== 'execution');
  return (
    <div
      data-testid={TEST_IDS.chatMessageList}
      className="flex min-h-0 flex-1 flex-col gap-3 overflow-y-auto px-4 pb-4"
    >
      <div className="truncate font-semibold" style={{ fontSize: sizes.title }}>
        {cutTitle(first?.content ?? t('newConversation'))}
      </div>
      {messages.map((message, index) => (
        <div key={index} className={`flex ${message.role === 'user' ? 'justify-end' : 'justify-start'}`}>
          <div
            data-testid={TEST_IDS.chatMessage}
            data-role={message.role}
            data-kind={message.kind ?? ''}
            className={`max-w-[85%] rounded-2xl px-3 py-2 whitespace-pre-wrap break-all ${bubbleClass(message, isLight)}`}
            style={{ fontSize: sizes.message }}
          >
            {message.content}
          </div>
        </div>
      ))}
      {isLoading && (
        <div className="flex justify-start">
          <div
            data-testid={TEST_IDS.chatThinking}
            className={`flex items-center gap-2 rounded-2xl px-3 py-2 ${bubbleClass({ role: 'assistant', content: '' }, isLight)}`}
            style={{ fontSize: sizes.body }}
          >
            <Loader2 size={14} className="animate-spin" />
            {t('thinking')}
          </div>
        </div>
      )}
    </div>
  );
}

export const WELCOME_GREETING = 'Hi Zelk AI Studio!';

export interface CopilotWelcomeProps {
  isLight: boolean;
  t(key: string): string;
  onSuggest(text: string): void;
}

export function CopilotWelcome({ isLight, t, onSuggest }: CopilotWelcomeProps) {
  const button = isLight ? 'border-black/10 hover:bg-black/5' : 'border-white/10 hover:bg-white/10';
  return (
    <div className="flex flex-1 flex-col justify-end gap-3 px-4 pb-4">
      <span
        className={`inline-flex w-fit items-center gap-1 rounded-full px-3 py-1 ${isLight ? 'bg-black/5' : 'bg-white/10'}`}
        style={{ fontSize: sizes.body }}
      >
        <Sparkles size={14} />
        {WELCOME_GREETING}
      </span>
      <h2 className="font-semibold" style={{ fontSize: 19 }}>
        {t('copilotWelcome')}
      </h2>
      <div className="flex gap-2">
        <button
          type="button"
          className={`w-1/2 rounded-xl border px-3 py-2 text-left ${button}`}
          style={{ fontSize: sizes.body }}
          onClick={() => onSuggest(t('storyPrompt'))}
        >
          {t('writeStory')}
        </button>
        <button
          type="button"
          className={`w-1/2 rounded-xl border px-3 py-2 text-left ${button}`}
          style={{ fontSize: sizes.body }}
          onClick={() => onSuggest(t('characterPrompt'))}
        >
          {t('createCharacter')}
        </button>
      </div>
    </div>
  );
}
