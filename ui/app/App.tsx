import { isDesktopShell } from '../shell';

export function App() {
  return (
    <main data-testid="app-root" className="flex h-screen items-center justify-center bg-neutral-950 text-neutral-100">
      <div className="flex flex-col items-center gap-4">
        <img src="/logo.svg" alt="" className="h-20 w-20" />
        <h1 className="text-2xl font-semibold tracking-wide">Zelk AI Studio</h1>
        <p className="text-sm text-neutral-400">{isDesktopShell() ? '桌面版' : '浏览器版'}</p>
      </div>
    </main>
  );
}
