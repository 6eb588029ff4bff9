// The input box with its attachments, the model menu and the send button. The typed text lives in
// the box itself; Enter sends, Shift+Enter breaks the line, and nothing is sent while composing.
import { ArrowUp, ChevronDown, FileText, Paperclip, X } from 'lucide-react';
import { useEffect, type ChangeEvent, type KeyboardEvent, type RefObject } from 'react';
import type { ModelDefinition } from '../../ai/catalog';
import { uiFontSizes } from '../../chrome/chromeLayout';
import { TEST_IDS } from '../../foundation/testIds';
import { useDismissOnEscape } from '../../foundation/useDismissOnEscape';
import type { ChatAttachment } from './chatHistory';
import { compactModelName, formatByteSize } from './chatText';

const sizes = uiFontSizes.copilot;
export const ATTACH_LABEL = '上传文件';
export const REMOVE_ATTACHMENT_LABEL = '移除';

export interface ChatInputProps {
  isLight: boolean;
  t(key: string): string;
  inputRef: RefObject<HTMLTextAreaElement | null>;
  fileInputRef: RefObject<HTMLInputElement | null>;
  modelMenuRef: RefObject<HTMLDivElement | null>;
  attachments: readonly ChatAttachment[];
  isLoading: boolean;
  /** The `llm` models offered to the project. */
  chatModels: readonly ModelDefinition[];
  selectedModel: ModelDefinition;
  isModelMenuOpen: boolean;
  onSend(): void;
  onFiles(event: ChangeEvent<HTMLInputElement>): void;
  onRemoveAttachment(id: string): void;
  onToggleModelMenu(): void;
  onCloseModelMenu(): void;
  onSelectModel(model: ModelDefinition): void;
}

export function ChatInput({
  isLight,
  t,
  inputRef,
  fileInputRef,
  modelMenuRef,
  attachments,
  isLoading,
  chatModels,
  selectedModel,
  isModelMenuOpen,
  onSend,
  onFiles,
  onRemoveAttachment,
  onToggleModelMenu,
  onCloseModelMenu,
  onSelectModel,
}: ChatInputProps) {
  useDismissOnEscape(onCloseModelMenu, isModelMenuOpen);
  useEffect(() => {
    if (!isModelMenuOpen) return;
    const onPress = (event: MouseEvent) => {
      if (!modelMenuRef.current?.contains(event.target as Node)) onCloseModelMenu();
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [isModelMenuOpen, modelMenuRef, onCloseModelMenu]);

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key !== 'Enter' || event.shiftKey || event.nativeEvent.isComposing) return;
    event.preventDefault();
    onSend();
  };
  const frame = isLight ? 'border-black/10 bg-white' : 'border-white/10 bg-neutral-900';
  const muted = isLight ? 'text-neutral-500' : 'text-neutral-400';
  const name = selectedModel.name;
  return (
    <div className={`m-4 mt-0 rounded-2xl border p-3 ${frame}`}>
      <textarea
        ref={inputRef}
        data-testid={TEST_IDS.chatInput}
        className="h-20 w-full resize-none bg-transparent outline-none"
        style={{ fontSize: sizes.input }}
        placeholder={t('copilotPlaceholder')}
        onKeyDown={onKeyDown}
      />
      {attachments.length > 0 && (
        <div className="mb-2 flex flex-wrap gap-2">
          {attachments.map((file) => (
            <span
              key={file.id}
              data-testid={TEST_IDS.chatAttachmentChip}
              className={`flex items-center gap-1 rounded-lg px-2 py-1 ${isLight ? 'bg-black/5' : 'bg-white/10'}`}
              style={{ fontSize: sizes.chipText }}
            >
              <FileText size={12} />
              <span className="truncate" style={{ maxWidth: 180 }}>
                {file.name}
              </span>
              <span className={muted}>{formatByteSize(file.size)}</span>
              <button
                type="button"
                title={REMOVE_ATTACHMENT_LABEL}
                aria-label={REMOVE_ATTACHMENT_LABEL}
                onClick={() => onRemoveAttachment(file.id)}
              >
                <X size={12} />
              </button>
            </span>
          ))}
        </div>
      )}
      <div className="flex items-center gap-2">
        <button
          type="button"
          className="flex h-6 w-6 items-center justify-center"
          data-testid={TEST_IDS.chatAttach}
          title={ATTACH_LABEL}
          aria-label={ATTACH_LABEL}
          onClick={() => fileInputRef.current?.click()}
        >
          <Paperclip size={16} />
        </button>
        <input ref={fileInputRef} data-testid={TEST_IDS.chatFileInput} type="file" multiple hidden onChange={onFiles} />
        <span className={`h-4 w-px ${isLight ? 'bg-black/10' : 'bg-white/10'}`} />
        <div ref={modelMenuRef} className="relative">
          <button
            type="button"
            data-testid={TEST_IDS.chatModelButton}
            title={name}
            className="flex min-h-6 items-center gap-1"
            style={{ width: 180, fontSize: sizes.body }}
            onClick={onToggleModelMenu}
          >
            <span className="truncate">{compactModelName(name)}</span>
            <ChevronDown size={14} className={`shrink-0 transition-transform ${isModelMenuOpen ? 'rotate-180' : ''}`} />
          </button>
          {isModelMenuOpen && (
            <div
              data-testid={TEST_IDS.chatModelMenu}
              role="listbox"
              className={`absolute bottom-full left-0 mb-2 overflow-y-auto rounded-xl border p-1 shadow-lg ${frame}`}
              style={{ width: 240, maxHeight: 'min(360px, calc(100vh - 220px))' }}
            >
              {chatModels.map((model) => (
                <button
                  key={model.id}
                  type="button"
                  role="option"
                  aria-selected={model.id === selectedModel.id}
                  title={model.name}
                  className={`block w-full truncate rounded-lg px-2 py-1 text-left ${
                    model.id === selectedModel.id ? (isLight ? 'bg-black/10' : 'bg-white/15') : ''
                  }`}
                  style={{ fontSize: sizes.body }}
                  onClick={() => onSelectModel(model)}
                >
                  {compactModelName(model.name)}
                </button>
              ))}
            </div>
          )}
        </div>
        <button
          type="button"
          data-testid={TEST_IDS.chatSend}
          aria-label="send"
          disabled={isLoading}
          className={`ml-auto flex items-center justify-center rounded-full disabled:opacity-40 ${
            isLight ? 'bg-neutral-900 text-white' : 'bg-white text-neutral-900'
          }`}
          style={{ width: 34, height: 34 }}
          onClick={onSend}
        >
          <ArrowUp size={18} />
        </button>
      </div>
    </div>
  );
}
