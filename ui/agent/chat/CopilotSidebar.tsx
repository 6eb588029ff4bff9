// The assistant panel docked at the right edge: a resize strip, the header, and either the chat
// history or the conversation with the welcome block and the input.
import { History, Plus, X } from 'lucide-react';
import type { PointerEvent } from 'react';
import type { ModelDefinition } from '../../ai/catalog';
import { uiFontSizes } from '../../chrome/chromeLayout';
import { TEST_IDS } from '../../foundation/testIds';
import { Z_INDEX } from '../../foundation/zIndex';
import { ChatHistoryList } from './ChatHistoryList';
import { ChatInput } from './ChatInput';
import { ChatMessageList, CopilotWelcome } from './ChatMessageList';
import type { AgentChat } from './useAgentChat';

const iconSize = uiFontSizes.copilot.actionIcon;
/** Header actions take a 24 px target around their icon; the gap keeps the icons' spacing. */
const HEADER_BUTTON = 'flex h-6 w-6 items-center justify-center';

export interface CopilotSidebarHeaderProps {
  t(key: string): string;
  isLight: boolean;
  onNewChat(): void;
  onToggleHistory(): void;
  onClose(): void;
}

export function CopilotSidebarHeader({ t, isLight, onNewChat, onToggleHistory, onClose }: CopilotSidebarHeaderProps) {
  return (
    <div className="flex items-center justify-end gap-1.5 px-4 py-3">
      <button
        type="button"
        className={HEADER_BUTTON}
        data-testid={TEST_IDS.copilotNewChat}
        title={t('newChat')}
        aria-label={t('newChat')}
        onClick={onNewChat}
      >
        <Plus size={iconSize} />
      </button>
      <button
        type="button"
        className={HEADER_BUTTON}
        data-testid={TEST_IDS.copilotHistoryToggle}
        title={t('chatHistory')}
        aria-label={t('chatHistory')}
        onClick={onToggleHistory}
      >
        <History size={iconSize} />
      </button>
      <span className={`h-4 w-px ${isLight ? 'bg-black/10' : 'bg-white/10'}`} />
      <button
        type="button"
        className={HEADER_BUTTON}
        data-testid={TEST_IDS.copilotClose}
        title={t('closeChat')}
        aria-label={t('closeChat')}
        onClick={onClose}
      >
        <X size={iconSize} />
      </button>
    </div>
  );
}

export interface CopilotSidebarProps {
  chat: AgentChat;
  isLight: boolean;
  t(key: string): string;
  /** The right sidebar width of the interface preferences. */
  width: number;
  /** The `llm` models offered to the project. */
  chatModels: readonly ModelDefinition[];
  onResizeStart(press: { clientX: number }): void;
  onClose(): void;
}

export function CopilotSidebar({ chat, isLight, t, width, chatModels, onResizeStart, onClose }: CopilotSidebarProps) {
  const onStripDown = (event: PointerEvent<HTMLDivElement>) => {
    event.preventDefault();
    onResizeStart({ clientX: event.clientX });
  };
  return (
    <aside
      data-testid={TEST_IDS.copilotSidebar}
      className={`relative flex h-full shrink-0 flex-col border-l ${
        isLight ? 'border-black/10 bg-[#fafaf9] text-neutral-900' : 'border-white/10 bg-[#0d0d0d] text-neutral-100'
      }`}
      style={{ width, zIndex: Z_INDEX.copilotSidebar, fontSize: uiFontSizes.copilot.body }}
    >
      <div
        data-testid={TEST_IDS.copilotResizeStrip}
        className="absolute top-0 left-0 h-full cursor-col-resize"
        style={{ width: 6 }}
        onPointerDown={onStripDown}
      />
      <CopilotSidebarHeader
        t={t}
        isLight={isLight}
        onNewChat={chat.startNewChat}
        onToggleHistory={() => chat.setShowChatHistory(!chat.showChatHistory)}
        onClose={onClose}
      />
      {chat.showChatHistory ? (
        <ChatHistoryList
          history={chat.chatHistory}
          isLight={isLight}
          t={t}
          onBack={() => chat.setShowChatHistory(false)}
          onSelect={chat.selectHistoryItem}
          onDelete={chat.deleteHistoryItem}
        />
      ) : (
        <>
          <ChatMessageList messages={chat.messages} isLoading={chat.isChatLoading} isLight={isLight} t={t} />
          {chat.messages.length === 0 && (
            <CopilotWelcome isLight={isLight} t={t} onSuggest={chat.sendSuggestedPrompt} />
          )}
          <ChatInput
            isLight={isLight}
            t={t}
            inputRef={chat.chatInputRef}
            fileInputRef={chat.chatFileInputRef}
            modelMenuRef={chat.chatModelDropdownRef}
            attachments={chat.attachments}
            isLoading={chat.isChatLoading}
            chatModels={chatModels}
            selectedModel={chat.selectedChatModel}
            isModelMenuOpen={chat.isChatModelDropdownOpen}
            onSend={() => void chat.handleChatSend()}
            onFiles={chat.handleChatFileUpload}
            onRemoveAttachment={chat.removeAttachment}
            onToggleModelMenu={chat.toggleChatModelDropdown}
            onCloseModelMenu={() => chat.setIsChatModelDropdownOpen(false)}
            onSelectModel={chat.selectChatModel}
          />
        </>
      )}
    </aside>
  );
}
