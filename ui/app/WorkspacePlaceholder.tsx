// Stands in for the canvas workspace until it exists: the language choice and the runtime log
// window, wired the way the workspace will wire them. Drawn by the account shell once signed in.
import { ScrollText } from 'lucide-react';
import { Suspense, useCallback, useRef, useState } from 'react';
import { clock, DELAYS } from '../foundation/clock';
import { useLanguage } from '../foundation/language';
import { LanguageSelect } from '../foundation/LanguageSelect';
import { clearAppLogs } from '../foundation/runtimeLog';
import { LazyRuntimeLogsModal } from '../foundation/runtimeLogsModalLoader';
import { TEST_IDS } from '../foundation/testIds';
import { useDiagnostics } from '../foundation/useDiagnostics';
import { CloseGuardStandIn } from '../projects/guards/CloseGuardStandIn';
import { isDesktopShell } from '../shell';

export function WorkspacePlaceholder() {
  const { t } = useLanguage();
  const [languageOpen, setLanguageOpen] = useState(false);
  const [logsOpen, setLogsOpen] = useState(false);
  const [toast, setToast] = useState('');
  const toastTimer = useRef<unknown>(null);

  const showToast = useCallback((message: string) => {
    setToast(message);
    clock().clearTimeout(toastTimer.current);
    toastTimer.current = clock().setTimeout(() => setToast(''), DELAYS.toast);
  }, []);

  const diagnostics = useDiagnostics({ currentProjectId: '', saveError: null, saveMode: 'local', showToast });

  return (
    <main data-testid={TEST_IDS.appRoot} className="flex h-screen flex-col bg-neutral-950 text-neutral-100">
      {/* left: the account bar takes the top right corner */}
      <header className="flex items-center justify-start gap-2 px-4 py-3">
        <button
          type="button"
          data-testid={TEST_IDS.runtimeLogsButton}
          onClick={() => setLogsOpen(true)}
          className="flex items-center gap-1.5 rounded-lg px-2 py-1 text-xs text-neutral-300 hover:bg-white/10"
        >
          <ScrollText size={14} aria-hidden />
          运行日志
        </button>
        <LanguageSelect isOpen={languageOpen} onOpenChange={setLanguageOpen} />
      </header>
      <section className="flex flex-1 flex-col items-center justify-center gap-4">
        <img src="/logo.svg" alt="Logo" className="h-20 w-20" />
        <h1 className="text-2xl font-semibold tracking-wide">Zelk AI Studio</h1>
        <p className="text-sm text-neutral-300">{t('zelk')}</p>
        <p className="text-xs text-neutral-500">{isDesktopShell() ? '桌面版' : '浏览器版'}</p>
      </section>
      {logsOpen && (
        <Suspense fallback={null}>
          <LazyRuntimeLogsModal
            isLight={false}
            appLogs={diagnostics.appLogs}
            latestError={diagnostics.latestAppError}
            onClose={() => setLogsOpen(false)}
            onCopyLogs={() => void diagnostics.copyRecentLogs()}
            onExportDiagnostics={diagnostics.exportDiagnostics}
            onClearLogs={clearAppLogs}
          />
        </Suspense>
      )}
      <CloseGuardStandIn showToast={showToast} />
      {toast && (
        <div
          role="status"
          data-testid={TEST_IDS.toast}
          className="fixed bottom-6 left-1/2 -translate-x-1/2 rounded-full bg-neutral-800 px-4 py-2 text-xs text-neutral-100 shadow-lg"
        >
          {toast}
        </div>
      )}
    </main>
  );
}
