// The editor's own small text question (a title, prefilled text, OK and cancel). An in-page dialog
// rather than the engine's prompt: it looks and behaves the same in every web view and under
// automation, where the engine's prompt is missing or blocks.
import { useBlockingDialog } from '../foundation/blockingDialog';
import { useCallback, useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { TEST_IDS } from '../foundation/testIds';
import { Z_INDEX } from '../foundation/zIndex';

interface PendingQuestion {
  id: number;
  title: string;
  value: string;
  resolve(answer: string | null): void;
}

/** A blank or cancelled answer is null; any other answer comes back trimmed. */
export function promptAnswer(text: string | null): string | null {
  const trimmed = text?.trim() ?? '';
  return trimmed === '' ? null : trimmed;
}

export function usePromptDialog() {
  const [question, setQuestion] = useState<PendingQuestion | null>(null);
  const pending = useRef<PendingQuestion | null>(null);
  const asked = useRef(0);

  const settle = useCallback((answer: string | null) => {
    const current = pending.current;
    pending.current = null;
    setQuestion(null);
    current?.resolve(promptAnswer(answer));
  }, []);

  const ask = useCallback(
    (title: string, value: string) =>
      new Promise<string | null>((resolve) => {
        // a second question replaces the first, which counts as cancelled
        pending.current?.resolve(null);
        asked.current += 1;
        pending.current = { id: asked.current, title, value, resolve };
        setQuestion(pending.current);
      }),
    [],
  );

  // an editor closed with a question open leaves no promise waiting
  useEffect(() => () => pending.current?.resolve(null), []);

  const dialog = question ? <PromptDialog key={question.id} question={question} onSettle={settle} /> : null;
  return { ask, dialog };
}

function PromptDialog({ question, onSettle }: { question: PendingQuestion; onSettle(answer: string | null): void }) {
  const blockingRef = useRef<HTMLDivElement>(null);
  useBlockingDialog(blockingRef);
  const [text, setText] = useState(question.value);
  const input = useRef<HTMLInputElement | null>(null);
  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);
  return createPortal(
    <div
      ref={blockingRef}
      className="fixed inset-0 flex items-center justify-center bg-black/30"
      style={{ zIndex: Z_INDEX.storyboardPromptDialog }}
      onPointerDown={(event) => {
        event.stopPropagation();
        if (event.target === event.currentTarget) onSettle(null);
      }}
    >
      <form
        role="dialog"
        aria-modal="true"
        aria-label={question.title}
        data-testid={TEST_IDS.storyboardPromptDialog}
        className="w-80 space-y-3 rounded-xl bg-white p-4 text-sm text-neutral-800 shadow-2xl"
        onSubmit={(event) => {
          event.preventDefault();
          onSettle(text);
        }}
      >
        <div className="font-medium">{question.title}</div>
        <input
          ref={input}
          data-testid={TEST_IDS.storyboardPromptDialogInput}
          value={text}
          onChange={(event) => setText(event.target.value)}
          onKeyDown={(event) => {
            if (event.key !== 'Escape') return;
            event.preventDefault();
            event.stopPropagation();
            onSettle(null);
          }}
          className="w-full rounded border border-neutral-300 px-2 py-1"
        />
        <div className="flex justify-end gap-2">
          <button
            type="button"
            data-testid={TEST_IDS.storyboardPromptDialogCancel}
            onClick={() => onSettle(null)}
            className="rounded px-3 py-1 hover:bg-black/5"
          >
            取消
          </button>
          <button
            type="submit"
            data-testid={TEST_IDS.storyboardPromptDialogOk}
            className="rounded bg-blue-500 px-3 py-1 text-white"
          >
            确定
          </button>
        </div>
      </form>
    </div>,
    document.body,
  );
}
