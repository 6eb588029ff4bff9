// The prompt editor: an editable box in which upstream references are chips between the words.
// Its DOM is kept by hand (React draws only the box), so a prompt change from outside never moves
// the caret while the user is writing.
import {
  useCallback,
  useEffect,
  useImperativeHandle,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type ClipboardEvent,
  type DragEvent,
  type KeyboardEvent,
  type MouseEvent,
  type Ref,
} from 'react';
import type { PromptSegment } from '../canvas/model';
import { TEST_IDS } from '../foundation/testIds';
import {
  caretFollowsAtSign,
  chipBesideCaret,
  createReferenceChip,
  drawPromptSegments,
  endRange,
  insertChipAt,
  isReferenceChip,
  PROMPT_REFERENCE_ID_ATTRIBUTE,
  rangeInside,
  readPromptSegments,
  removeAtSignBefore,
  removeChip,
  REMOVE_PROMPT_REFERENCE_ATTRIBUTE,
  type EditorReference,
} from './promptEditorDom';
import { appendTextSegment, normalizePromptSegments, promptPlainText, promptReferenceIds } from './promptSegments';
import { ReferenceMenu, type ReferenceMenuState } from './ReferenceMenu';

export interface PromptReferenceEditorHandle {
  focus(): void;
  getSegments(): PromptSegment[];
  getPlainText(): string;
  insertReference(nodeId: string): void;
  openReferenceMenu(): void;
  replaceWithText(text: string): void;
  /** Draws these segments in place of the prompt and emits them, focused or not. */
  replaceSegments(segments: readonly PromptSegment[]): void;
  appendText(text: string): void;
}

export interface ScreenRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface PromptReferenceEditorProps {
  nodeId: string;
  segments: readonly PromptSegment[];
  references: readonly EditorReference[];
  isLight: boolean;
  fontSize: number;
  height: number | string;
  placeholder: string;
  /** Corner radius of the chips. */
  chipBorderRadius?: number;
  onChange: (segments: PromptSegment[], plainText: string, referenceIds: string[]) => void;
  onReferenceHover?: (reference: EditorReference | null, rect: ScreenRect | null) => void;
  ref?: Ref<PromptReferenceEditorHandle>;
}

const MENU_OFFSET_BELOW_CARET = 6;
/** Where the menu opens when the caret has no box of its own (an empty editor). */
const MENU_FALLBACK_OFFSET = { x: 8, y: 34 };

/** Emits kept while the prompt handed in lags behind; the oldest go first. */
const EMITTED_AHEAD_LIMIT = 256;

function rememberEmitted(emitted: Set<string>, json: string) {
  emitted.delete(json);
  emitted.add(json);
  if (emitted.size > EMITTED_AHEAD_LIMIT) emitted.delete(emitted.values().next().value!);
}

const toRect = (box: DOMRect): ScreenRect => ({ x: box.left, y: box.top, width: box.width, height: box.height });

export function PromptReferenceEditor({
  nodeId,
  segments,
  references,
  isLight,
  fontSize,
  height,
  placeholder,
  chipBorderRadius = 6,
  onChange,
  onReferenceHover,
  ref,
}: PromptReferenceEditorProps) {
  const editorRef = useRef<HTMLDivElement>(null);
  const placeholderRef = useRef<HTMLDivElement>(null);
  const latest = useRef({ references, isLight, chipBorderRadius, onChange, onReferenceHover });
  const drawnNodeId = useRef<string | null>(null);
  const lastEmitted = useRef<string | null>(null);
  // Emitted since the prompt handed in last matched the latest emit: the node list may follow
  // typing late, and a redraw it holds up shows one of these, older than the box.
  const emittedAhead = useRef(new Set<string>());
  const lastCaret = useRef<Range | null>(null);
  const menuRange = useRef<Range | null>(null);
  const composing = useRef(false);
  const pointerDown = useRef(false);
  const empty = useRef(true);
  const hoveredChip = useRef<Element | null>(null);
  const drawnReferences = useRef('');
  const referencesKey = useMemo(() => JSON.stringify(references), [references]);
  const [menu, setMenu] = useState<ReferenceMenuState | null>(null);
  const menuOpen = menu !== null;

  useLayoutEffect(() => {
    latest.current = { references, isLight, chipBorderRadius, onChange, onReferenceHover };
  });

  const referenceOf = useCallback(
    (id: string) => latest.current.references.find((reference) => reference.nodeId === id),
    [],
  );
  const chipLook = () => ({ isLight: latest.current.isLight, borderRadius: latest.current.chipBorderRadius });

  const showPlaceholder = useCallback(() => {
    const editor = editorRef.current;
    if (!placeholderRef.current || !editor) return;
    const focused = editor.ownerDocument.activeElement === editor;
    placeholderRef.current.style.display = empty.current && !focused ? 'block' : 'none';
  }, []);

  const draw = useCallback(
    (next: readonly PromptSegment[]) => {
      const editor = editorRef.current;
      if (!editor) return;
      drawPromptSegments(editor, next, referenceOf, chipLook());
      drawnReferences.current = JSON.stringify(latest.current.references);
      empty.current = next.length === 0;
      showPlaceholder();
    },
    [referenceOf, showPlaceholder],
  );

  const emit = useCallback(() => {
    const editor = editorRef.current;
    if (!editor) return;
    const read = readPromptSegments(editor);
    lastEmitted.current = JSON.stringify(read);
    rememberEmitted(emittedAhead.current, lastEmitted.current);
    const plainText = promptPlainText(read);
    const ids = promptReferenceIds(read);
    empty.current = read.length === 0 || (plainText.trim() === '' && ids.length === 0);
    showPlaceholder();
    latest.current.onChange(read, plainText, ids);
  }, [showPlaceholder]);

  // Outside changes are drawn only while the user is not writing in the box.
  useLayoutEffect(() => {
    const editor = editorRef.current;
    if (!editor) return;
    const normalized = normalizePromptSegments(segments);
    const json = JSON.stringify(normalized);
    if (drawnNodeId.current !== nodeId) {
      drawnNodeId.current = nodeId;
      emittedAhead.current.clear();
      draw(normalized);
      lastEmitted.current = json;
      return;
    }
    const busy = composing.current || pointerDown.current || editor.ownerDocument.activeElement === editor;
    if (json === lastEmitted.current) {
      emittedAhead.current.clear();
      // Same prompt, other labels or pictures (an edge before it went): redraw the chips when idle.
      if (!busy && referencesKey !== drawnReferences.current) draw(normalized);
      return;
    }
    // an earlier emit of this box, drawn late: the box is ahead of it
    if (emittedAhead.current.has(json)) return;
    if (busy) {
      if (JSON.stringify(readPromptSegments(editor)) === json) lastEmitted.current = json;
      return;
    }
    draw(normalized);
    lastEmitted.current = json;
  }, [nodeId, segments, referencesKey, draw]);

  useEffect(() => {
    const doc = editorRef.current?.ownerDocument;
    if (!doc) return;
    const onSelectionChange = () => {
      const editor = editorRef.current;
      const selection = doc.getSelection();
      if (!editor || !selection || selection.rangeCount === 0) return;
      const range = selection.getRangeAt(0);
      if (rangeInside(editor, range)) lastCaret.current = range.cloneRange();
    };
    const onPointerUp = () => void (pointerDown.current = false);
    doc.addEventListener('selectionchange', onSelectionChange);
    doc.defaultView?.addEventListener('mouseup', onPointerUp);
    return () => {
      doc.removeEventListener('selectionchange', onSelectionChange);
      doc.defaultView?.removeEventListener('mouseup', onPointerUp);
    };
  }, []);

  const closeMenu = useCallback(() => setMenu(null), []);

  const openMenuAt = useCallback((range: Range | null) => {
    const editor = editorRef.current;
    if (!editor || latest.current.references.length === 0) return;
    const saved = rangeInside(editor, range) ? range.cloneRange() : endRange(editor);
    menuRange.current = saved;
    const box = typeof saved.getBoundingClientRect === 'function' ? saved.getBoundingClientRect() : null;
    const editorBox = editor.getBoundingClientRect();
    const sizeless = !box || (saved.collapsed && box.width === 0 && box.height === 0);
    setMenu(
      sizeless
        ? { left: editorBox.left + MENU_FALLBACK_OFFSET.x, top: editorBox.top + MENU_FALLBACK_OFFSET.y, highlighted: 0 }
        : { left: box.left, top: box.bottom + MENU_OFFSET_BELOW_CARET, highlighted: 0 },
    );
  }, []);

  const currentSelection = () => editorRef.current?.ownerDocument.getSelection() ?? null;

  const insertReferenceChip = useCallback(
    (id: string, removeAtSign: boolean) => {
      const editor = editorRef.current;
      const reference = referenceOf(id);
      if (!editor || !reference) return;
      editor.focus();
      const saved = removeAtSign && rangeInside(editor, menuRange.current) ? menuRange.current : null;
      const range = (
        saved ?? (rangeInside(editor, lastCaret.current) ? lastCaret.current : endRange(editor))
      ).cloneRange();
      if (removeAtSign) removeAtSignBefore(range);
      insertChipAt(range, createReferenceChip(editor.ownerDocument, id, reference, chipLook()), currentSelection());
      const selection = currentSelection();
      if (selection && selection.rangeCount > 0) lastCaret.current = selection.getRangeAt(0).cloneRange();
      menuRange.current = null;
      closeMenu();
      emit();
    },
    [referenceOf, closeMenu, emit],
  );

  const placeCaretAtEnd = useCallback(() => {
    const editor = editorRef.current;
    const selection = editor?.ownerDocument.getSelection();
    if (!editor || !selection) return;
    const range = endRange(editor);
    selection.removeAllRanges();
    selection.addRange(range);
    lastCaret.current = range.cloneRange();
  }, []);

  useImperativeHandle(
    ref,
    () => ({
      focus: () => editorRef.current?.focus(),
      getSegments: () => (editorRef.current ? readPromptSegments(editorRef.current) : []),
      getPlainText: () => (editorRef.current ? promptPlainText(readPromptSegments(editorRef.current)).trim() : ''),
      insertReference: (id) => insertReferenceChip(id, false),
      openReferenceMenu: () => openMenuAt(lastCaret.current),
      replaceWithText: (text) => {
        draw(normalizePromptSegments([{ type: 'text', text }]));
        emit();
        placeCaretAtEnd();
      },
      replaceSegments: (next) => {
        draw(normalizePromptSegments(next));
        emit();
      },
      appendText: (text) => {
        const editor = editorRef.current;
        const next = editor && appendTextSegment(readPromptSegments(editor), text);
        if (!next) return;
        draw(next);
        emit();
        placeCaretAtEnd();
      },
    }),
    [insertReferenceChip, openMenuAt, draw, emit, placeCaretAtEnd],
  );

  const handleInput = () => {
    if (composing.current) return;
    emit();
    const selection = currentSelection();
    const range = selection && selection.rangeCount > 0 ? selection.getRangeAt(0) : null;
    if (range && rangeInside(editorRef.current!, range) && caretFollowsAtSign(range)) openMenuAt(range);
    else closeMenu();
  };

  const handleMenuKey = (event: KeyboardEvent<HTMLDivElement>): boolean => {
    if (!menu) return false;
    const count = latest.current.references.length;
    const digit = /^[1-9]$/.test(event.key) ? Number(event.key) : 0;
    if (digit && !event.metaKey && !event.ctrlKey && !event.altKey) {
      const reference = latest.current.references[digit - 1];
      if (!reference) return false;
      insertReferenceChip(reference.nodeId, true);
      return true;
    }
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      const step = event.key === 'ArrowDown' ? 1 : -1;
      setMenu({ ...menu, highlighted: (menu.highlighted + step + count) % count });
      return true;
    }
    if (event.key === 'Enter') {
      const reference = latest.current.references[menu.highlighted];
      if (reference) insertReferenceChip(reference.nodeId, true);
      return true;
    }
    if (event.key === 'Escape') {
      closeMenu();
      return true;
    }
    return false;
  };

  const handleKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (composing.current || event.nativeEvent.isComposing) return;
    if (handleMenuKey(event)) {
      event.preventDefault();
      return;
    }
    if (event.key !== 'Backspace' && event.key !== 'Delete') return;
    const selection = currentSelection();
    if (!selection || selection.rangeCount === 0) return;
    const range = selection.getRangeAt(0);
    if (!range.collapsed || !rangeInside(editorRef.current!, range)) return;
    const chip = chipBesideCaret(range, event.key === 'Backspace' ? 'before' : 'after');
    if (!chip) return;
    event.preventDefault();
    removeChip(chip, selection);
    emit();
  };

  /** Plain text only, from a paste or a drop; files and markup never enter. */
  const insertPlainText = (text: string) => {
    const editor = editorRef.current;
    const selection = currentSelection();
    if (!editor || !text) return;
    const current = selection && selection.rangeCount > 0 ? selection.getRangeAt(0) : null;
    const range = (rangeInside(editor, current) ? current : (lastCaret.current ?? endRange(editor))).cloneRange();
    const node = editor.ownerDocument.createTextNode(text);
    range.deleteContents();
    range.insertNode(node);
    range.setStartAfter(node);
    range.collapse(true);
    selection?.removeAllRanges();
    selection?.addRange(range);
    emit();
  };

  const handlePaste = (event: ClipboardEvent<HTMLDivElement>) => {
    event.preventDefault();
    insertPlainText(event.clipboardData.getData('text/plain'));
  };

  const handleDrop = (event: DragEvent<HTMLDivElement>) => {
    event.preventDefault();
    insertPlainText(event.dataTransfer.getData('text/plain'));
  };

  const handleClick = (event: MouseEvent<HTMLDivElement>) => {
    const target = event.target as Element;
    if (!target.closest?.(`[${REMOVE_PROMPT_REFERENCE_ATTRIBUTE}]`)) return;
    const chip = target.closest(`[${PROMPT_REFERENCE_ID_ATTRIBUTE}]`);
    if (!isReferenceChip(chip)) return;
    event.preventDefault();
    removeChip(chip, null);
    emit();
    editorRef.current?.focus();
  };

  const handleMouseOver = (event: MouseEvent<HTMLDivElement>) => {
    const chip = (event.target as Element).closest?.(`[${PROMPT_REFERENCE_ID_ATTRIBUTE}]`) ?? null;
    if (chip === hoveredChip.current) return;
    hoveredChip.current = chip;
    const reference = chip ? referenceOf(chip.getAttribute(PROMPT_REFERENCE_ID_ATTRIBUTE) ?? '') : undefined;
    latest.current.onReferenceHover?.(reference ?? null, reference ? toRect(chip!.getBoundingClientRect()) : null);
  };

  const handleMouseLeave = () => {
    if (!hoveredChip.current) return;
    hoveredChip.current = null;
    latest.current.onReferenceHover?.(null, null);
  };

  return (
    <div className="relative" style={{ height }}>
      <div
        ref={editorRef}
        role="textbox"
        aria-multiline="true"
        aria-label={placeholder}
        contentEditable
        suppressContentEditableWarning
        data-testid={TEST_IDS.canvasNodePromptInput}
        className="h-full w-full overflow-y-auto outline-none [scrollbar-width:none] [&::-webkit-scrollbar]:hidden"
        style={{
          fontSize,
          lineHeight: 1.58,
          whiteSpace: 'pre-wrap',
          overflowWrap: 'anywhere',
          wordBreak: 'break-word',
          color: isLight ? '#1a1a1a' : '#eee',
        }}
        onInput={handleInput}
        onKeyDown={handleKeyDown}
        onPaste={handlePaste}
        onDrop={handleDrop}
        onClick={handleClick}
        onMouseOver={handleMouseOver}
        onMouseLeave={handleMouseLeave}
        onMouseDown={(event) => {
          pointerDown.current = true;
          event.stopPropagation();
        }}
        onPointerDown={(event) => event.stopPropagation()}
        onWheel={(event) => event.stopPropagation()}
        onCompositionStart={() => {
          composing.current = true;
          closeMenu();
        }}
        onCompositionEnd={() => {
          composing.current = false;
          requestAnimationFrame(handleInput);
        }}
        onFocus={showPlaceholder}
        onBlur={() => {
          closeMenu();
          if (!composing.current) emit();
          else showPlaceholder();
        }}
      />
      <div
        ref={placeholderRef}
        aria-hidden="true"
        className="pointer-events-none absolute top-0 left-0 select-none"
        style={{ fontSize, lineHeight: 1.58, opacity: 0.45, color: isLight ? '#1a1a1a' : '#eee' }}
      >
        {placeholder}
      </div>
      {menuOpen && (
        <ReferenceMenu
          state={menu}
          references={references}
          isLight={isLight}
          onHighlight={(highlighted) => setMenu((open) => (open ? { ...open, highlighted } : open))}
          onPick={(id) => insertReferenceChip(id, true)}
        />
      )}
    </div>
  );
}
