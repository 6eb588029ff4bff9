// One complete chat answer from the cloud service or an own relay, and the model directories.
import { DELAYS } from '../foundation/clock';
import { cloudRequest } from '../foundation/cloud';
import { bytesToBase64 } from '../projects/zelkFile/text';
import { field, isRecord } from './readers/values';
import { readReferenceImageBlob } from './references';
import { describeHttpError, normalizeRequestError } from './transport/errors';
import { joinApiPath, readJsonLoosely, relayFetch, relayHeaders, timeoutSignal } from './transport/relayFetch';

export type ChatContentPart = { type: 'text'; text: string } | { type: 'image_url'; image_url: { url: string } };

export interface ChatMessage {
  role: string;
  content: string | ChatContentPart[];
}

export interface ChatOptions {
  webSearch?: boolean;
}

export interface ProviderModelEntry {
  id: string;
  [key: string]: unknown;
}

export const TEXT_LABELS = {
  cloudChat: '云端文字生成',
  relayChat: '文字生成',
  cloudModels: '获取云端模型列表',
  relayModels: '获取模型列表',
} as const;

export const TEXT_MESSAGES = {
  noCloudContent: 'chatCompletion: no content in cloud response',
  noContent: 'chatCompletion: no content in response',
  imageEncodeFailed: '读取参考图片失败：无法转换图片数据。',
  cloudModelsUnavailable: 'Cloud model list unavailable:',
} as const;

const THINK_BLOCK = /<think(?:\s[^>]*)?>[\s\S]*?<\/think\s*>/gi;
const THINK_TAG = /<\/?think(?:\s[^>]*)?>/gi;

/** Drops reasoning blocks; an answer that was nothing but reasoning is kept whole rather than emptied. */
export function stripThinkBlocks(text: string): string {
  const stripped = text.replace(THINK_BLOCK, '').replace(THINK_TAG, '').trim();
  return stripped || text.trim();
}

function chatBody(model: string, messages: readonly ChatMessage[], options: ChatOptions): string {
  return JSON.stringify({
    model,
    messages,
    stream: false,
    ...(options.webSearch ? { tools: [{ type: 'web_search' }] } : {}),
  });
}

function firstChoiceContent(answer: unknown): unknown {
  const choices = field(answer, 'choices');
  return Array.isArray(choices) ? field(field(choices[0], 'message'), 'content') : undefined;
}

const isText = (value: unknown): value is string => typeof value === 'string' && value !== '';

export async function chatCompletion(
  apiBase: string,
  apiKey: string,
  model: string,
  messages: readonly ChatMessage[],
  options: ChatOptions = {},
): Promise<string> {
  const body = chatBody(model, messages, options);
  if (!apiBase) {
    let answer: unknown;
    try {
      answer = await cloudRequest(
        '/api/ai/chat/completions',
        {
          method: 'POST',
          headers: { 'Content-Type': 'application/json' },
          body,
          signal: timeoutSignal(DELAYS.chatCompletion),
        },
        TEXT_LABELS.cloudChat,
      );
    } catch (error) {
      throw normalizeRequestError(error, TEXT_LABELS.cloudChat);
    }
    const content = [field(answer, 'content'), firstChoiceContent(answer)].find(isText);
    if (content === undefined) throw new Error(TEXT_MESSAGES.noCloudContent);
    return stripThinkBlocks(content);
  }

  let answer: unknown;
  try {
    const response = await relayFetch(joinApiPath(apiBase, '/v1/chat/completions'), {
      method: 'POST',
      headers: relayHeaders(apiKey, { json: true }),
      body,
      signal: timeoutSignal(DELAYS.chatCompletion),
    });
    if (!response.ok) throw await describeHttpError(response, TEXT_LABELS.relayChat);
    answer = await readJsonLoosely(response);
  } catch (error) {
    throw normalizeRequestError(error, TEXT_LABELS.relayChat);
  }
  const content = firstChoiceContent(answer);
  if (!isText(content)) throw new Error(TEXT_MESSAGES.noContent);
  return stripThinkBlocks(content);
}

async function imageDataUrl(reference: string, projectId?: string): Promise<string> {
  if (reference.startsWith('data:')) return reference;
  const blob = await readReferenceImageBlob(reference, projectId);
  try {
    return `data:${blob.type};base64,${bytesToBase64(new Uint8Array(await blob.arrayBuffer()))}`;
  } catch {
    throw new Error(TEXT_MESSAGES.imageEncodeFailed);
  }
}

/** The images join the last user message as image parts after its text. */
export async function chatCompletionWithImages(
  apiBase: string,
  apiKey: string,
  model: string,
  messages: readonly ChatMessage[],
  images: readonly string[],
  projectId?: string,
  options: ChatOptions = {},
): Promise<string> {
  const urls = await Promise.all(images.map((reference) => imageDataUrl(reference, projectId)));
  const last = messages.map((message) => message.role).lastIndexOf('user');
  const withImages = messages.map((message, index): ChatMessage => {
    if (index !== last) return message;
    const text = typeof message.content === 'string' ? message.content : '';
    return {
      ...message,
      content: [
        { type: 'text', text },
        ...urls.map((url): ChatContentPart => ({ type: 'image_url', image_url: { url } })),
      ],
    };
  });
  return chatCompletion(apiBase, apiKey, model, withImages, options);
}

function directoryEntries(answer: unknown): ProviderModelEntry[] {
  const data = field(answer, 'data');
  if (!Array.isArray(data)) return [];
  return data.filter((entry): entry is ProviderModelEntry => isRecord(entry) && typeof entry.id === 'string');
}

/** The cloud's directory is a hint and never fails; a relay's directory reports its failure. */
export async function listProviderModels(apiBase: string, apiKey: string): Promise<ProviderModelEntry[]> {
  if (!apiBase) {
    try {
      const answer = await cloudRequest(
        '/api/ai/models',
        { signal: timeoutSignal(DELAYS.cloudModelDirectory) },
        TEXT_LABELS.cloudModels,
      );
      return directoryEntries(answer);
    } catch (error) {
      console.warn(TEXT_MESSAGES.cloudModelsUnavailable, error);
      return [];
    }
  }
  const response = await relayFetch(joinApiPath(apiBase, '/v1/models'), {
    headers: relayHeaders(apiKey),
    signal: timeoutSignal(DELAYS.relayModelDirectory),
  });
  if (!response.ok) throw await describeHttpError(response, TEXT_LABELS.relayModels);
  return directoryEntries(await readJsonLoosely(response));
}
