// The in-memory chat history. A conversation remembers the entry it is recorded in, so an exchange
// renews that entry only while it is the last one; an older chat continued becomes a new entry and
// no other chat is ever overwritten.
import { chatTitleFromMessages } from './chatText';

export interface ChatMessage {
  role: 'user' | 'assistant';
  content: string;
  /** "execution": command results; "chat": a model's answer; absent on user and error messages. */
  kind?: 'execution' | 'chat';
}

export interface ChatAttachment {
  id: string;
  name: string;
  size: number;
  type: string;
}

export interface ChatHistoryEntry {
  id: string;
  title: string;
  messages: ChatMessage[];
  timestamp: number;
}

export interface RecordedHistory {
  history: ChatHistoryEntry[];
  entryId: string;
}

function freshEntryId(history: readonly ChatHistoryEntry[], at: number): string {
  const taken = new Set(history.map((entry) => entry.id));
  const base = String(at);
  let id = base;
  for (let suffix = 1; taken.has(id); suffix += 1) id = `${base}-${suffix}`;
  return id;
}

export function appendEntry(
  history: readonly ChatHistoryEntry[],
  messages: readonly ChatMessage[],
  at: number,
): RecordedHistory {
  const id = freshEntryId(history, at);
  const entry = { id, title: chatTitleFromMessages(messages), messages: [...messages], timestamp: at };
  return { history: [...history, entry], entryId: id };
}

/** After an exchange: the conversation's own entry is renewed when it is the last one, else a new entry is added. */
export function recordExchange(
  history: readonly ChatHistoryEntry[],
  entryId: string | null,
  messages: readonly ChatMessage[],
  at: number,
): RecordedHistory {
  const last = history.at(-1);
  if (entryId !== null && last?.id === entryId) {
    const renewed = { ...last, title: chatTitleFromMessages(messages), messages: [...messages] };
    return { history: [...history.slice(0, -1), renewed], entryId };
  }
  return appendEntry(history, messages, at);
}

/** Whether the conversation still has to be added to keep it (New Chat adds nothing already there). */
export function needsRecording(
  history: readonly ChatHistoryEntry[],
  entryId: string | null,
  messages: readonly ChatMessage[],
): boolean {
  if (messages.length === 0) return false;
  const entry = entryId === null ? undefined : history.find((each) => each.id === entryId);
  return entry?.messages.length !== messages.length;
}
