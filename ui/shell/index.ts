// The only module that touches the host's bridge. Everything else imports from here.
import type { ShellBridge, ShellEventHandler, Unlisten } from './bridge';

export type { ShellBridge, ShellEvent, ShellEventHandler, Unlisten } from './bridge';
export { createFakeShell, type FakeShell, type FakeCommandHandler } from './fake';

let override: ShellBridge | null = null;

function bridge(): ShellBridge | null {
  if (override) return override;
  return typeof window !== 'undefined' ? (window.__ZELK_SHELL__ ?? null) : null;
}

/** Replaces the bridge (tests and browser mode); `null` restores the real one. */
export function setShellBridge(next: ShellBridge | null): void {
  override = next;
}

export function isDesktopShell(): boolean {
  return bridge() !== null;
}

export function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const current = bridge();
  if (!current) return Promise.reject('desktop shell unavailable');
  return current.invoke(command, args) as Promise<T>;
}

export function listen<T = unknown>(event: string, handler: ShellEventHandler<T>): Promise<Unlisten> {
  const current = bridge();
  if (!current) return Promise.reject('desktop shell unavailable');
  return current.listen(event, handler as ShellEventHandler);
}

/** The asset-protocol address of an absolute local path. */
export function convertFileSrc(path: string): string {
  const current = bridge();
  return current ? current.convertFileSrc(path) : `asset://localhost/${encodeURIComponent(path)}`;
}

/** A service command name: "plugin:<service>|<command>". */
export function serviceCommand(service: string, command: string): string {
  return `plugin:${service}|${command}`;
}
