// A small W3C WebDriver client: enough to drive the host through WebKitWebDriver.
import { tracked } from './pending';

/**
 * How long one command may go unanswered before it is called lost. Above the driver's own 30 s
 * script limit, so a slow script reports itself first; a command the driver never answers (its
 * window gone under it, say) fails with its name instead of holding the case until it times out.
 */
const COMMAND_TIME_LIMIT_MS = 45_000;
/** Starting a session starts the host, which takes far longer on a busy machine. */
const SESSION_START_TIME_LIMIT_MS = 80_000;

export class WebDriverError extends Error {
  constructor(
    readonly error: string,
    readonly detail: string,
  ) {
    super(`${error}: ${detail}`);
  }
}

const describeInterceptScript = `
  const target = document.querySelector(arguments[0]);
  if (!target) return 'nothing: the target is gone';
  const box = target.getBoundingClientRect();
  const over = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
  if (!over) return 'nothing at its centre';
  const name = (el) => el.tagName.toLowerCase() + (el.dataset.testid ? '[data-testid=' + el.dataset.testid + ']' : '') +
    (el.getAttribute('class') ? '.' + el.getAttribute('class').trim().split(/\\s+/).slice(0, 3).join('.') : '');
  const path = [];
  for (let el = over; el && path.length < 4; el = el.parentElement) path.push(name(el));
  return path.join(' < ') + ' "' + (over.textContent || '').trim().slice(0, 60) + '"';`;

export class WebDriverSession {
  constructor(
    readonly endpoint: string,
    readonly id: string,
    /** How the browser ended and its last output, when a failed command may be owed to its end. */
    private readonly whyLost?: (error: WebDriverError) => Promise<string | undefined>,
  ) {}

  static async create(
    endpoint: string,
    capabilities: Record<string, unknown>,
    whyLost?: (error: WebDriverError) => Promise<string | undefined>,
  ): Promise<WebDriverSession> {
    const value = (await request(
      endpoint,
      'POST',
      '/session',
      { capabilities: { alwaysMatch: capabilities } },
      SESSION_START_TIME_LIMIT_MS,
    )) as { sessionId: string };
    return new WebDriverSession(endpoint, value.sessionId, whyLost);
  }

  private async command(method: string, path: string, body?: unknown): Promise<unknown> {
    try {
      return await request(this.endpoint, method, `/session/${this.id}${path}`, body);
    } catch (error) {
      // the driver says no more than "unknown error" or "invalid session id" once its browser is gone
      if (!(error instanceof WebDriverError)) throw error;
      const why = await this.whyLost?.(error);
      if (!why) throw error;
      throw new WebDriverError(error.error, `${error.detail}\n${why}`);
    }
  }

  url(): Promise<string> {
    return this.command('GET', '/url') as Promise<string>;
  }

  title(): Promise<string> {
    return this.command('GET', '/title') as Promise<string>;
  }

  navigate(url: string): Promise<unknown> {
    return this.command('POST', '/url', { url });
  }

  refresh(): Promise<unknown> {
    return this.command('POST', '/refresh', {});
  }

  /** Runs a function body in the page; `arguments[i]` are the args. */
  execute<T = unknown>(script: string, args: unknown[] = []): Promise<T> {
    return this.command('POST', '/execute/sync', { script, args }) as Promise<T>;
  }

  /** Like `execute`, but the script calls `arguments[arguments.length - 1](result)` when done. */
  executeAsync<T = unknown>(script: string, args: unknown[] = []): Promise<T> {
    return this.command('POST', '/execute/async', { script, args }) as Promise<T>;
  }

  /** Clicks the first element matching `selector` as a user would (trusted input events). */
  async click(selector: string): Promise<void> {
    const found = (await this.command('POST', '/element', { using: 'css selector', value: selector })) as Record<
      string,
      string
    >;
    const id = Object.values(found)[0];
    try {
      await this.command('POST', `/element/${id}/click`, {});
    } catch (error) {
      // The driver names no culprit: say what lies over the target, so a failed run shows the cause.
      if (!(error instanceof WebDriverError) || error.error !== 'element click intercepted') throw error;
      const over = await this.execute<string>(describeInterceptScript, [selector]).catch(() => 'unknown');
      throw new WebDriverError(error.error, `${selector} is covered by ${over}`);
    }
  }

  /** Whether an element matches the XPath expression (entries known by their text). */
  async hasXPath(expression: string): Promise<boolean> {
    const found = (await this.command('POST', '/elements', { using: 'xpath', value: expression })) as unknown[];
    return found.length > 0;
  }

  /**
   * Clicks the first element matching the XPath expression as a user would, scrolling it into view
   * first: in a small window an entry can sit below the fold of its scrolling menu.
   */
  async clickXPath(expression: string): Promise<void> {
    const found = (await this.command('POST', '/element', { using: 'xpath', value: expression })) as Record<
      string,
      string
    >;
    await this.execute("arguments[0].scrollIntoView({ block: 'nearest' })", [found]);
    await this.command('POST', `/element/${Object.values(found)[0]}/click`, {});
  }

  /** Types into the first element matching `selector` as a user would. */
  async type(selector: string, text: string): Promise<void> {
    const found = (await this.command('POST', '/element', { using: 'css selector', value: selector })) as Record<
      string,
      string
    >;
    const id = Object.values(found)[0];
    await this.command('POST', `/element/${id}/value`, { text });
  }

  /** Sends W3C input actions (trusted events in the host and in Chromium). */
  performActions(actions: unknown[]): Promise<unknown> {
    return this.command('POST', '/actions', { actions });
  }

  releaseActions(): Promise<unknown> {
    return this.command('DELETE', '/actions');
  }

  /**
   * Presses at `from`, moves to `to` in `steps` moves (WebKitWebDriver sends one mousemove per
   * move, so several steps are needed to pass a drag's dead zone) and releases. Viewport pixels.
   */
  async pointerDrag(
    from: { x: number; y: number },
    to: { x: number; y: number },
    options: { steps?: number; button?: number; stepMs?: number; keys?: string[] } = {},
  ): Promise<void> {
    const steps = Math.max(1, options.steps ?? 8);
    const button = options.button ?? 0;
    const moves = Array.from({ length: steps }, (_, index) => {
      const t = (index + 1) / steps;
      return {
        type: 'pointerMove',
        duration: options.stepMs ?? 16,
        origin: 'viewport',
        x: Math.round(from.x + (to.x - from.x) * t),
        y: Math.round(from.y + (to.y - from.y) * t),
      };
    });
    const pointer = {
      type: 'pointer',
      id: 'mouse',
      parameters: { pointerType: 'mouse' },
      actions: [
        { type: 'pointerMove', duration: 0, origin: 'viewport', x: Math.round(from.x), y: Math.round(from.y) },
        { type: 'pointerDown', button },
        ...moves,
        { type: 'pointerUp', button },
      ],
    };
    const held = options.keys ?? [];
    if (held.length === 0) {
      await this.performActions([pointer]);
      return;
    }
    // Keys held for the whole drag: key downs first, pauses while the pointer moves, key ups last.
    const pauses = pointer.actions.map(() => ({ type: 'pause', duration: 0 }));
    const keyboard = {
      type: 'key',
      id: 'keyboard',
      actions: [
        ...held.map((value) => ({ type: 'keyDown', value })),
        ...pauses,
        ...held.map((value) => ({ type: 'keyUp', value })),
      ],
    };
    pointer.actions.unshift(...held.map(() => ({ type: 'pause', duration: 0 }) as never));
    await this.performActions([keyboard, pointer]);
  }

  /** Presses a key chord, e.g. `['\uE009', 'z']` for Ctrl+Z (W3C key codes). */
  async keyChord(values: string[]): Promise<void> {
    await this.performActions([
      {
        type: 'key',
        id: 'keyboard',
        actions: [
          ...values.map((value) => ({ type: 'keyDown', value })),
          ...[...values].reverse().map((value) => ({ type: 'keyUp', value })),
        ],
      },
    ]);
  }

  /** Turns the wheel over a viewport point (one scroll action; pixels, as a mouse wheel reports). */
  async wheel(at: { x: number; y: number }, delta: { x?: number; y?: number }): Promise<void> {
    await this.performActions([
      {
        type: 'wheel',
        id: 'wheel',
        actions: [
          {
            type: 'scroll',
            origin: 'viewport',
            x: Math.round(at.x),
            y: Math.round(at.y),
            deltaX: Math.round(delta.x ?? 0),
            deltaY: Math.round(delta.y ?? 0),
            duration: 0,
          },
        ],
      },
    ]);
  }

  async screenshot(): Promise<Buffer> {
    return Buffer.from((await this.command('GET', '/screenshot')) as string, 'base64');
  }

  async delete(): Promise<void> {
    await this.command('DELETE', '').catch(() => undefined);
  }
}

/**
 * A command as a failure report names it: method, path without ids, and a script's first line or
 * the selector an element is found by.
 */
function describeCommand(method: string, path: string, body?: unknown): string {
  const route = path.replace(/^\/session\/[^/]+/, '').replace(/\/element\/[^/]+/, '/element/…') || '/';
  const { script, value } = (body ?? {}) as { script?: unknown; value?: unknown };
  const detail = typeof script === 'string' ? script : typeof value === 'string' ? value : '';
  const line = detail.trim().split('\n')[0].slice(0, 80);
  return `WebDriver ${method} ${route}${line ? ` "${line}"` : ''}`;
}

async function request(
  endpoint: string,
  method: string,
  path: string,
  body?: unknown,
  timeLimitMs = COMMAND_TIME_LIMIT_MS,
): Promise<unknown> {
  const what = describeCommand(method, path, body);
  const { response, payload } = await tracked(what, async () => {
    try {
      const response = await fetch(endpoint + path, {
        method,
        headers: body === undefined ? undefined : { 'content-type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
        signal: AbortSignal.timeout(timeLimitMs),
      });
      return { response, payload: (await response.json()) as { value: unknown } };
    } catch (error) {
      if ((error as Error).name !== 'TimeoutError') throw error;
      throw new Error(`${what} had no answer in ${timeLimitMs / 1000} s`, { cause: error });
    }
  });
  const value = payload.value as { error?: string; message?: string } | null;
  if (!response.ok) {
    throw new WebDriverError(value?.error ?? String(response.status), value?.message ?? '');
  }
  return payload.value;
}
