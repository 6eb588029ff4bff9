// The assistant's chat state, held by the workspace root so a conversation outlives the panel and
// project switches. Every text, typed or answered, passes the one command gate; only conversation
// reaches the model, with a system prompt built from the canvas summary alone. Nothing here is
// stored or logged.
import { useCallback, useMemo, useRef, useState, type ChangeEvent } from 'react';
import { chatModelCatalog, type ModelDefinition } from '../../ai/catalog';
import { resolveModelConnection } from '../../ai/connection';
import { chatCompletion } from '../../ai/text';
import { useLatest } from '../../foundation/stateRefs';
import { now } from '../../foundation/clock';
import { randomBase36 } from '../../foundation/ids';
import { planAgentCommandText } from '../commandText';
import type { ValidatedAgentCommand } from '../commands';
import type { AgentCommandResult } from '../executor';
import {
  appendEntry,
  needsRecording,
  recordExchange,
  type ChatAttachment,
  type ChatHistoryEntry,
  type ChatMessage,
} from './chatHistory';
import { buildAgentSystemPrompt, formatByteSize, maskAgentSecrets, MASKED_SECRET } from './chatText';

export const CHAT_TEXTS = {
  attachmentsHeading: '[附件]',
  projectChanged: '✗ 项目已切换，本次命令未执行。',
  noFileType: '文件',
} as const;

export interface AgentChatInputs {
  /** The workspace's model list: the selected model's record carries its own-relay settings. */
  models: readonly ModelDefinition[];
  t(key: string): string;
  getCanvasSummary(): string;
  executeCanvasCommands(commands: readonly ValidatedAgentCommand[]): Promise<AgentCommandResult[]>;
  getProjectId(): string;
}

const initialModel = (): ModelDefinition =>
  chatModelCatalog.find((model) => model.category === 'llm') ?? chatModelCatalog[0];

export const resultLines = (results: readonly AgentCommandResult[]) =>
  results.map((result) => `${result.ok ? '✓' : '✗'} ${result.message}`).join('\n');

const execution = (content: string): ChatMessage => ({ role: 'assistant', content, kind: 'execution' });

function attachmentOf(file: File): ChatAttachment {
  return {
    id: [file.name, file.size, file.lastModified, randomBase36(6)].join('-'),
    name: file.name,
    size: file.size,
    type: file.type || CHAT_TEXTS.noFileType,
  };
}

export function messageText(typed: string, attachments: readonly ChatAttachment[]): string {
  if (attachments.length === 0) return typed.trim();
  const lines = attachments.map((file) => `- ${file.name} (${file.type}, ${formatByteSize(file.size)})`);
  return `${typed.trim()}\n\n${CHAT_TEXTS.attachmentsHeading}\n${lines.join('\n')}`.trim();
}

/** An error text with the route's key and address taken out: neither may enter a message. */
function scrubbed(text: string, secrets: readonly string[]): string {
  return secrets.reduce((current, secret) => (secret ? current.split(secret).join(MASKED_SECRET) : current), text);
}

export function useAgentChat(inputs: AgentChatInputs) {
  const latest = useLatest(inputs);
  const [selectedChatModel, setSelectedChatModel] = useState<ModelDefinition>(initialModel);
  const [messages, setMessages] = useState<ChatMessage[]>([]);
  const [attachments, setAttachments] = useState<ChatAttachment[]>([]);
  const [isChatLoading, setIsChatLoading] = useState(false);
  const [chatHistory, setChatHistory] = useState<ChatHistoryEntry[]>([]);
  const [showChatHistory, setShowChatHistory] = useState(false);
  const [isChatModelDropdownOpen, setIsChatModelDropdownOpen] = useState(false);

  // the state as the latest operation left it, read synchronously by the next one
  const state = useRef({
    busy: false,
    messages: [] as ChatMessage[],
    attachments: [] as ChatAttachment[],
    history: [] as ChatHistoryEntry[],
    entryId: null as string | null,
    model: selectedChatModel,
  });
  const chatInputRef = useRef<HTMLTextAreaElement>(null);
  const chatFileInputRef = useRef<HTMLInputElement>(null);
  const chatModelDropdownRef = useRef<HTMLDivElement>(null);

  const putMessages = (next: ChatMessage[]) => {
    state.current.messages = next;
    setMessages(next);
  };
  const putAttachments = (next: ChatAttachment[]) => {
    state.current.attachments = next;
    setAttachments(next);
  };
  const putHistory = (next: ChatHistoryEntry[], entryId: string | null) => {
    state.current.history = next;
    state.current.entryId = entryId;
    setChatHistory(next);
  };

  const answerFor = useCallback(
    async (text: string, conversation: ChatMessage[]): Promise<ChatMessage> => {
      const d = latest.current;
      const typed = planAgentCommandText(text, 'user');
      if (typed.kind === 'commands') return execution(resultLines(await d.executeCanvasCommands(typed.commands)));
      if (typed.kind === 'refused') return execution(`✗ ${typed.reason}`);

      const chosen = state.current.model;
      const model = d.models.find((each) => each.id === chosen.id) ?? chosen;
      const secrets: string[] = [];
      try {
        const connection = resolveModelConnection(model);
        secrets.push(connection.apiKey, connection.apiBase);
        const projectId = d.getProjectId();
        const request = [
          { role: 'system', content: buildAgentSystemPrompt(d.getCanvasSummary()) },
          ...conversation.map(({ role, content }) => ({ role, content })),
        ];
        const answer = await chatCompletion(connection.apiBase, connection.apiKey, connection.requestModelId, request);
        const plan = planAgentCommandText(answer, 'model');
        if (plan.kind === 'conversation') return { role: 'assistant', content: answer, kind: 'chat' };
        if (latest.current.getProjectId() !== projectId) return execution(CHAT_TEXTS.projectChanged);
        if (plan.kind === 'refused') return execution(`✗ ${plan.reason}`);
        return execution(resultLines(await latest.current.executeCanvasCommands(plan.commands)));
      } catch (error) {
        throw new Error(scrubbed(error instanceof Error ? error.message : String(error), secrets), { cause: error });
      }
    },
    [latest],
  );

  const handleChatSend = useCallback(async () => {
    const current = state.current;
    if (current.busy) return;
    const input = chatInputRef.current;
    const typed = input?.value ?? '';
    if (!typed.trim() && current.attachments.length === 0) return;
    const text = messageText(typed, current.attachments);
    if (input) input.value = '';
    putAttachments([]);

    current.busy = true;
    setIsChatLoading(true);
    const conversation: ChatMessage[] = [...current.messages, { role: 'user', content: maskAgentSecrets(text) }];
    putMessages(conversation);
    let reply: ChatMessage;
    try {
      reply = await answerFor(text, conversation);
    } catch (error) {
      const reason = error instanceof Error ? error.message : String(error);
      reply = { role: 'assistant', content: `[${latest.current.t('requestFailed')}: ${reason}]` };
    }
    const finished = [...conversation, reply];
    putMessages(finished);
    const recorded = recordExchange(state.current.history, state.current.entryId, finished, now());
    putHistory(recorded.history, recorded.entryId);
    current.busy = false;
    setIsChatLoading(false);
  }, [answerFor, latest]);

  const startNewChat = useCallback(() => {
    const { history, entryId, messages: conversation } = state.current;
    if (needsRecording(history, entryId, conversation))
      putHistory(appendEntry(history, conversation, now()).history, null);
    else state.current.entryId = null;
    putMessages([]);
    putAttachments([]);
    setShowChatHistory(false);
  }, []);

  const selectHistoryItem = useCallback((entry: ChatHistoryEntry) => {
    putMessages([...entry.messages]);
    state.current.entryId = entry.id;
    setShowChatHistory(false);
  }, []);

  const deleteHistoryItem = useCallback((id: string) => {
    const next = state.current.history.filter((entry) => entry.id !== id);
    putHistory(next, state.current.entryId);
  }, []);

  const handleChatFileUpload = useCallback((event: ChangeEvent<HTMLInputElement>) => {
    const files = Array.from(event.target.files ?? []);
    if (files.length > 0) putAttachments([...state.current.attachments, ...files.map(attachmentOf)]);
    // the same file can be chosen again
    event.target.value = '';
  }, []);

  const removeAttachment = useCallback((id: string) => {
    putAttachments(state.current.attachments.filter((file) => file.id !== id));
  }, []);

  const toggleChatModelDropdown = useCallback(() => setIsChatModelDropdownOpen((open) => !open), []);
  const selectChatModel = useCallback((model: ModelDefinition) => {
    state.current.model = model;
    setSelectedChatModel(model);
    setIsChatModelDropdownOpen(false);
  }, []);

  const sendSuggestedPrompt = useCallback(
    (text: string) => {
      if (state.current.busy) return;
      if (chatInputRef.current) chatInputRef.current.value = text;
      void handleChatSend();
    },
    [handleChatSend],
  );

  return useMemo(
    () => ({
      selectedChatModel,
      messages,
      attachments,
      isChatLoading,
      chatHistory,
      showChatHistory,
      isChatModelDropdownOpen,
      setShowChatHistory,
      setIsChatModelDropdownOpen,
      handleChatFileUpload,
      handleChatSend,
      startNewChat,
      selectHistoryItem,
      deleteHistoryItem,
      removeAttachment,
      toggleChatModelDropdown,
      selectChatModel,
      sendSuggestedPrompt,
      chatInputRef,
      chatFileInputRef,
      chatModelDropdownRef,
    }),
    [
      selectedChatModel,
      messages,
      attachments,
      isChatLoading,
      chatHistory,
      showChatHistory,
      isChatModelDropdownOpen,
      handleChatFileUpload,
      handleChatSend,
      startNewChat,
      selectHistoryItem,
      deleteHistoryItem,
      removeAttachment,
      toggleChatModelDropdown,
      selectChatModel,
      sendSuggestedPrompt,
    ],
  );
}

export type AgentChat = ReturnType<typeof useAgentChat>;
