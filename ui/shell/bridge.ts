// The host's command bridge as the page sees it (window.__ZELK_SHELL__).

export interface ShellEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export type ShellEventHandler<T = unknown> = (event: ShellEvent<T>) => void;
export type Unlisten = () => void;

export interface ShellBridge {
  /** Resolves with the command's JSON answer (or a Uint8Array of bytes); rejects with a plain string. */
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: ShellEventHandler): Promise<Unlisten>;
  convertFileSrc(path: string): string;
}

declare global {
  interface Window {
    __ZELK_SHELL__?: ShellBridge;
  }
}
