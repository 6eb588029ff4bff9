// An in-memory bridge with the real one's interface, for unit tests and the browser mode.
import type { ShellBridge, ShellEventHandler, Unlisten } from './bridge';

export type FakeCommandHandler = (args: Record<string, unknown>) => unknown;

export interface FakeShell extends ShellBridge {
  /** Answers `command` with the handler's value; a thrown value becomes the rejection text. */
  handle(command: string, handler: FakeCommandHandler): void;
  emit(event: string, payload: unknown): void;
  listenerCount(event: string): number;
  readonly calls: Array<{ command: string; args: Record<string, unknown> }>;
}

const rejectionText = (error: unknown) =>
  error instanceof Error ? error.message : typeof error === 'string' ? error : JSON.stringify(error);

export function createFakeShell(): FakeShell {
  const handlers = new Map<string, FakeCommandHandler>();
  const listeners = new Map<number, { event: string; handler: ShellEventHandler }>();
  const calls: FakeShell['calls'] = [];
  let nextId = 1;

  return {
    calls,
    handle(command, handler) {
      handlers.set(command, handler);
    },
    async invoke(command, args = {}) {
      calls.push({ command, args });
      const handler = handlers.get(command);
      if (!handler) throw `command ${command} not found`;
      try {
        const value = await handler(args);
        return value === undefined ? null : value;
      } catch (error) {
        throw rejectionText(error);
      }
    },
    async listen(event, handler): Promise<Unlisten> {
      const id = nextId++;
      listeners.set(id, { event, handler });
      return () => {
        listeners.delete(id);
      };
    },
    emit(event, payload) {
      for (const [id, entry] of [...listeners]) if (entry.event === event) entry.handler({ event, id, payload });
    },
    listenerCount(event) {
      return [...listeners.values()].filter((entry) => entry.event === event).length;
    },
    convertFileSrc(path) {
      return `asset://localhost/${encodeURIComponent(path)}`;
    },
  };
}
