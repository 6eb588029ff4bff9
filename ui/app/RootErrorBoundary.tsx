// The outermost guard: records every uncaught error, keeps the interface visible after errors outside
// rendering, and replaces it with the fatal screen when rendering itself fails.
import { Component, type ErrorInfo, type ReactNode } from 'react';
import { LOG_CATEGORIES } from '../foundation/logCategories';
import { logError } from '../foundation/runtimeLog';
import { TEST_IDS } from '../foundation/testIds';
import { Z_INDEX } from '../foundation/zIndex';
import {
  isIgnorableRenderFailure,
  renderFailureMessage,
  shouldIgnoreRuntimeNotice,
  stringifyRuntimeError,
} from './runtimeErrors';

interface RootErrorBoundaryState {
  hasError: boolean;
  message: string;
  runtimeNotice: string;
  /** an ignorable render failure was caught: children are drawn again after this commit */
  holdChildren: boolean;
}

export class RootErrorBoundary extends Component<{ children?: ReactNode }, RootErrorBoundaryState> {
  state: RootErrorBoundaryState = { hasError: false, message: '', runtimeNotice: '', holdChildren: false };

  /** The ignorable render failure last survived; the same one again means rendering cannot recover. */
  private survivedRenderFailure: string | null = null;

  static getDerivedStateFromError(error: unknown): Partial<RootErrorBoundaryState> {
    const message = renderFailureMessage(error);
    if (isIgnorableRenderFailure(message)) return { holdChildren: true };
    return { hasError: true, message };
  }

  componentDidMount(): void {
    window.addEventListener('error', this.onWindowError);
    window.addEventListener('unhandledrejection', this.onUnhandledRejection);
  }

  componentWillUnmount(): void {
    window.removeEventListener('error', this.onWindowError);
    window.removeEventListener('unhandledrejection', this.onUnhandledRejection);
  }

  componentDidUpdate(_props: unknown, previous: RootErrorBoundaryState): void {
    // the children rendered and committed again: the failure did not repeat
    if (previous.holdChildren && !this.state.holdChildren) this.survivedRenderFailure = null;
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    const message = renderFailureMessage(error);
    if (!shouldIgnoreRuntimeNotice(message)) console.error('Root render failed:', error, info.componentStack);
    if (!isIgnorableRenderFailure(message)) return;
    if (this.survivedRenderFailure === message) {
      this.setState({ hasError: true, message, holdChildren: false });
      return;
    }
    this.survivedRenderFailure = message;
    this.setState({ holdChildren: false });
  }

  private showNotice(text: string): void {
    if (shouldIgnoreRuntimeNotice(text)) return;
    this.setState((state) => (state.hasError ? null : { runtimeNotice: text }));
  }

  private onWindowError = (event: ErrorEvent): void => {
    const thrown: unknown = event.error ?? event.message;
    const text = stringifyRuntimeError(thrown);
    const where = { filename: event.filename, lineno: event.lineno, colno: event.colno };
    logError(LOG_CATEGORIES.runtime, 'Unhandled window error', { message: text, ...where });
    console.error('Unhandled window error:', thrown, where);
    this.showNotice(text);
  };

  private onUnhandledRejection = (event: PromiseRejectionEvent): void => {
    const text = stringifyRuntimeError(event.reason);
    logError(LOG_CATEGORIES.runtime, 'Unhandled promise rejection', { message: text, reason: text });
    console.error('Unhandled promise rejection:', event.reason);
    this.showNotice(text);
  };

  render(): ReactNode {
    const { hasError, message, runtimeNotice, holdChildren } = this.state;
    if (hasError) return <FatalScreen message={message} />;
    return (
      <>
        {holdChildren ? null : this.props.children}
        {runtimeNotice && <RuntimeNotice text={runtimeNotice} onDismiss={() => this.setState({ runtimeNotice: '' })} />}
      </>
    );
  }
}

function RuntimeNotice({ text, onDismiss }: { text: string; onDismiss: () => void }) {
  return (
    <div
      role="alert"
      data-testid={TEST_IDS.runtimeNotice}
      style={{
        position: 'fixed',
        right: 20,
        bottom: 20,
        zIndex: Z_INDEX.runtimeNotice,
        width: 'min(420px, calc(100vw - 40px))',
        background: 'rgba(24, 24, 27, 0.96)',
        border: '1px solid rgba(248, 113, 113, 0.35)',
        color: '#f4f4f5',
      }}
      className="rounded-2xl p-4 shadow-2xl"
    >
      <h2 className="text-sm font-semibold">运行时错误</h2>
      <p className="mt-1 text-xs text-neutral-400">应用已阻止白屏，当前错误已记录。请先处理当前操作或刷新应用。</p>
      <pre
        className="mt-3 max-h-40 overflow-auto rounded-lg bg-black/40 p-2 text-xs"
        style={{ color: '#f9a8d4', whiteSpace: 'pre-wrap', overflowWrap: 'anywhere' }}
      >
        {text}
      </pre>
      <button
        type="button"
        data-testid={TEST_IDS.runtimeNoticeDismiss}
        onClick={onDismiss}
        className="mt-3 rounded-lg bg-white/10 px-3 py-1.5 text-xs hover:bg-white/20"
      >
        知道了
      </button>
    </div>
  );
}

function FatalScreen({ message }: { message: string }) {
  return (
    <div
      data-testid={TEST_IDS.fatalScreen}
      className="flex min-h-screen items-center justify-center p-6"
      style={{ background: '#0f0f10', color: '#f4f4f5' }}
    >
      <div className="w-full max-w-[560px] rounded-3xl border border-white/10 bg-white/[0.03] p-8">
        <h1 className="text-xl font-semibold">应用遇到运行错误</h1>
        <p className="mt-2 text-sm text-neutral-400">
          界面没有继续渲染。你可以先刷新或重启应用，错误信息已经输出到控制台。
        </p>
        <pre
          className="mt-4 max-h-60 overflow-auto rounded-xl bg-black/40 p-3 text-xs"
          style={{ color: '#f9a8d4', whiteSpace: 'pre-wrap', overflowWrap: 'anywhere' }}
        >
          {message}
        </pre>
        <button
          type="button"
          onClick={() => window.location.reload()}
          className="mt-5 rounded-xl bg-blue-600 px-4 py-2 text-sm font-medium text-white hover:bg-blue-500"
        >
          重新加载
        </button>
      </div>
    </div>
  );
}
