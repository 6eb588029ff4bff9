// fetch() through the host's HTTP service: for addresses the page itself may not reach (own
// relays without CORS). The answer streams its body chunk by chunk. Failures look like the page's
// own fetch: an abort rejects with the signal's reason, a failed transfer with a TypeError.
import { invoke } from '.';

interface SentHead {
  status: number;
  statusText: string;
  url: string;
  headers: Array<[string, string]>;
}

const NULL_BODY_STATUSES = new Set([101, 103, 204, 205, 304]);

/** The prefix of every transfer failure, so network-failure tests recognise it like the page's fetch. */
export const TRANSFER_FAILURE_PREFIX = 'Failed to fetch: ';

function transferFailure(error: unknown): TypeError {
  const text = typeof error === 'string' ? error : error instanceof Error ? error.message : String(error);
  return new TypeError(`${TRANSFER_FAILURE_PREFIX}${text}`, { cause: error });
}

function abortReason(signal: AbortSignal): unknown {
  return signal.reason ?? new DOMException('The operation was aborted.', 'AbortError');
}

const escapeFormName = (name: string) => name.replace(/\n/g, '%0A').replace(/\r/g, '%0D').replace(/"/g, '%22');

/** WebKit cannot read a FormData's files through a Response ("Unable to read form data blob"), so it is written out here. */
async function encodeFormData(form: FormData): Promise<{ bytes: Uint8Array; contentType: string }> {
  const random = Array.from(crypto.getRandomValues(new Uint8Array(12)), (byte) => byte.toString(16).padStart(2, '0'));
  const boundary = `----ZelkFormBoundary${random.join('')}`;
  const parts: BlobPart[] = [];
  for (const [name, value] of form) {
    let head = `--${boundary}\r\nContent-Disposition: form-data; name="${escapeFormName(name)}"`;
    if (typeof value === 'string') {
      parts.push(`${head}\r\n\r\n`, value, '\r\n');
      continue;
    }
    head += `; filename="${escapeFormName(value.name)}"\r\nContent-Type: ${value.type || 'application/octet-stream'}`;
    parts.push(`${head}\r\n\r\n`, await value.arrayBuffer(), '\r\n');
  }
  parts.push(`--${boundary}--\r\n`);
  return {
    bytes: new Uint8Array(await new Blob(parts).arrayBuffer()),
    contentType: `multipart/form-data; boundary=${boundary}`,
  };
}

/** The body's bytes and the content type it brings (a FormData boundary, a Blob's type), as fetch does. */
async function encodeBody(body: BodyInit): Promise<{ bytes: Uint8Array; contentType: string | null }> {
  if (body instanceof FormData) return encodeFormData(body);
  const carrier = new Response(body);
  return { bytes: new Uint8Array(await carrier.arrayBuffer()), contentType: carrier.headers.get('content-type') };
}

export async function shellFetch(url: string, init: RequestInit = {}): Promise<Response> {
  const method = (init.method ?? 'GET').toUpperCase();
  const headers = new Headers(init.headers);
  const signal = init.signal ?? undefined;
  if (signal?.aborted) throw abortReason(signal);
  let body: Uint8Array | undefined;
  if (init.body != null) {
    const encoded = await encodeBody(init.body);
    body = encoded.bytes;
    if (encoded.contentType && !headers.has('content-type')) headers.set('content-type', encoded.contentType);
  }

  let rid: number;
  try {
    rid = await invoke<number>('plugin:http|fetch', {
      clientConfig: { method, url, headers: [...headers.entries()] },
      ...(body ? { body } : {}),
    });
  } catch (error) {
    throw transferFailure(error);
  }
  if (signal?.aborted) {
    void invoke('plugin:http|fetch_cancel', { rid }).catch(() => undefined);
    throw abortReason(signal);
  }

  let rejectOnAbort: (reason: unknown) => void = () => undefined;
  const aborted = new Promise<never>((_, reject) => (rejectOnAbort = reject));
  aborted.catch(() => undefined);
  const onAbort = () => {
    rejectOnAbort(abortReason(signal!));
    void invoke('plugin:http|fetch_cancel', { rid }).catch(() => undefined);
  };
  signal?.addEventListener('abort', onAbort, { once: true });
  const release = () => signal?.removeEventListener('abort', onAbort);

  let head: SentHead;
  try {
    head = await Promise.race([invoke<SentHead>('plugin:http|fetch_send', { rid }), aborted]);
  } catch (error) {
    release();
    if (signal?.aborted) throw abortReason(signal);
    throw transferFailure(error);
  }

  const stream = new ReadableStream<Uint8Array>({
    async pull(controller) {
      try {
        const chunk = await Promise.race([invoke<Uint8Array | null>('plugin:http|fetch_read_body', { rid }), aborted]);
        if (chunk === null) {
          release();
          controller.close();
        } else {
          controller.enqueue(chunk);
        }
      } catch (error) {
        release();
        controller.error(signal?.aborted ? abortReason(signal) : transferFailure(error));
      }
    },
    cancel() {
      release();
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
