// fetch() through the host's HTTP service: for addresses the page itself may not reach (own
// relays without CORS). The answer streams its body chunk by chunk.
import { invoke } from '.';

interface SentHead {
  status: number;
  statusText: string;
  url: string;
  headers: Array<[string, string]>;
}

const NULL_BODY_STATUSES = new Set([101, 103, 204, 205, 304]);

export async function shellFetch(url: string, init: RequestInit = {}): Promise<Response> {
  const method = (init.method ?? 'GET').toUpperCase();
  const headers = [...new Headers(init.headers).entries()];
  const body = init.body == null ? undefined : new Uint8Array(await new Response(init.body).arrayBuffer());
  const signal = init.signal;
  if (signal?.aborted) throw new DOMException('The operation was aborted.', 'AbortError');

  const rid = await invoke<number>('plugin:http|fetch', {
    clientConfig: { method, url, headers },
    ...(body ? { body } : {}),
  });
  const onAbort = () => void invoke('plugin:http|fetch_cancel', { rid }).catch(() => undefined);
  signal?.addEventListener('abort', onAbort, { once: true });

  let head: SentHead;
  try {
    head = await invoke<SentHead>('plugin:http|fetch_send', { rid });
  } catch (error) {
    signal?.removeEventListener('abort', onAbort);
    if (signal?.aborted) throw new DOMException('The operation was aborted.', 'AbortError');
    throw new TypeError(typeof error === 'string' ? error : String(error), { cause: error });
  }

  const stream = new ReadableStream<Uint8Array>({
    async pull(controller) {
      try {
        const chunk = await invoke<Uint8Array | null>('plugin:http|fetch_read_body', { rid });
        if (chunk === null) {
          signal?.removeEventListener('abort', onAbort);
          controller.close();
        } else {
          controller.enqueue(chunk);
        }
      } catch (error) {
        signal?.removeEventListener('abort', onAbort);
        controller.error(new TypeError(typeof error === 'string' ? error : String(error), { cause: error }));
      }
    },
    cancel() {
      signal?.removeEventListener('abort', onAbort);
      return invoke('plugin:http|fetch_cancel_body', { rid }).then(
        () => undefined,
        () => undefined,
      );
    },
  });
  const withoutBody = NULL_BODY_STATUSES.has(head.status) || method === 'HEAD';
  if (withoutBody) void stream.cancel();
  const response = new Response(withoutBody ? null : stream, {
    status: head.status,
    statusText: head.statusText,
    headers: head.headers,
  });
  Object.defineProperty(response, 'url', { value: head.url });
  return response;
}
