// A node's open note: its text above the node, pen and rectangle marks on a surface reaching past
// the node's edges, undo and clear, and for image and video nodes an annotated copy.
import { isBlockingDialogOpen } from '../foundation/blockingDialog';
import { Download, Eraser, PaintBucket, Pencil, Square } from 'lucide-react';
import {
  useCallback,
  useEffect,
  useRef,
  useState,
  type KeyboardEvent as ReactKeyboardEvent,
  type PointerEvent as ReactPointerEvent,
  type SyntheticEvent,
} from 'react';
import type { CanvasNode } from '../canvas/model';
import { DATA_ATTRIBUTES } from '../foundation/testIds';
import { Z_INDEX } from '../foundation/zIndex';
import { renderAnnotatedCopy } from './noteExport';
import {
  clampFillPercent,
  clampNoteSize,
  extendNoteStroke,
  NOTE_DEFAULTS,
  NOTE_PALETTE,
  NOTE_SURFACE_MARGIN_X,
  NOTE_SURFACE_MARGIN_Y,
  NOTE_SURFACE_SPAN_X,
  NOTE_SURFACE_SPAN_Y,
  NOTE_TEXTS,
  noteDataOf,
  noteExportMessage,
  notePointFromClient,
  annotatedCopyName,
  NOTE_EXPORT_MESSAGES,
  startNoteStroke,
  undoNoteStrokes,
  type NoteMediaKind,
  type NoteTool,
} from './notes';
import { NoteStrokesSvg } from './NoteStrokesSvg';
import { isTypingTarget } from './typingTarget';
import { readNoteData, type NoteData, type NoteStroke } from '../canvas/records/drawing';

/** Gap between the node's top edge and the text box, and the heights of the box and the toolbar. */
const TEXT_BOX_GAP = 10;
const TEXT_BOX_HEIGHT = 64;
const TOOLBAR_HEIGHT = 58;
const TOOLBAR_GAP = 6;

export interface NoteExportImage {
  content: string;
  name: string;
  promptText: string;
}

export interface NoteOverlayProps {
  node: CanvasNode;
  onChange: (note: NoteData) => void;
  controlsVisible?: boolean;
  /** Ctrl/Cmd+Z undoes the note's last stroke instead of reaching the canvas. */
  shortcutActive?: boolean;
  mediaKind: NoteMediaKind | null;
  mediaSrc?: string | null;
  getVideoElement?: () => HTMLVideoElement | null;
  /** false: no copy was made. */
  onExportImage?: (image: NoteExportImage) => boolean | void | Promise<boolean | void>;
  onExportError?: (message: string) => void;
  /** The node's layout size: the surface and its strokes are drawn from it. */
  nodeWidth: number;
  nodeHeight: number;
  /** An export finishing after the project changed is dropped. */
  getCurrentProjectId?: () => string;
}

const stopHere = (event: SyntheticEvent) => event.stopPropagation();

export function NoteOverlay(props: NoteOverlayProps) {
  const { node, controlsVisible = true, shortcutActive = false, mediaKind, mediaSrc, nodeWidth, nodeHeight } = props;
  const latest = useRef(props);
  useEffect(() => {
    latest.current = props;
  });
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => void (mounted.current = false);
  }, []);

  const [tool, setTool] = useState<NoteTool>('idle');
  const [color, setColor] = useState<string>(NOTE_DEFAULTS.color);
  const [customColor, setCustomColor] = useState<string>(NOTE_DEFAULTS.customColor);
  const [size, setSize] = useState<number>(NOTE_DEFAULTS.size);
  const [filled, setFilled] = useState(false);
  const [fillPercent, setFillPercent] = useState<number>(NOTE_DEFAULTS.fillOpacityPercent);
  const [fillPopupOpen, setFillPopupOpen] = useState(false);
  const [textEditing, setTextEditing] = useState(false);
  const [exporting, setExporting] = useState(false);
  const [text, setText] = useState(() => readNoteData(node.noteData)?.text ?? '');
  const [strokes, setStrokes] = useState<NoteStroke[]>(() => readNoteData(node.noteData)?.strokes ?? []);
  const [draft, setDraft] = useState<NoteStroke | null>(null);
  // read by window listeners, so kept beside the state
  const textRef = useRef(text);
  const strokesRef = useRef(strokes);
  const historyRef = useRef<NoteStroke[][]>([]);
  const draftRef = useRef<NoteStroke | null>(null);
  const surfaceRef = useRef<HTMLDivElement>(null);

  // another node: its own note, and no undo into the last one's
  const [loadedId, setLoadedId] = useState(node.id);
  if (loadedId !== node.id) {
    const stored = readNoteData(node.noteData);
    setLoadedId(node.id);
    setText(stored?.text ?? '');
    setStrokes(stored?.strokes ?? []);
    setDraft(null);
  }
  useEffect(() => {
    historyRef.current = [];
    draftRef.current = null;
  }, [node.id]);
  useEffect(() => {
    textRef.current = text;
    strokesRef.current = strokes;
  }, [text, strokes]);

  if (!controlsVisible && (tool !== 'idle' || fillPopupOpen)) {
    setTool('idle');
    setFillPopupOpen(false);
  }

  const write = useCallback((nextText: string, nextStrokes: NoteStroke[]) => {
    textRef.current = nextText;
    strokesRef.current = nextStrokes;
    setText(nextText);
    setStrokes(nextStrokes);
    latest.current.onChange(noteDataOf(nextText, nextStrokes));
  }, []);

  const finishStroke = useCallback(() => {
    const stroke = draftRef.current;
    if (!stroke) return;
    draftRef.current = null;
    setDraft(null);
    write(textRef.current, [...strokesRef.current, stroke]);
  }, [write]);

  const pointFrom = (event: { clientX: number; clientY: number }) => {
    const box = surfaceRef.current?.getBoundingClientRect();
    if (!box) return null;
    return notePointFromClient({ x: event.clientX, y: event.clientY }, box);
  };

  // moves come from the window too, so a fast drag past the node's edges keeps its points
  const strokeActive = draft !== null;
  useEffect(() => {
    if (!strokeActive) return;
    const onMove = (event: PointerEvent) => {
      const stroke = draftRef.current;
      const box = surfaceRef.current?.getBoundingClientRect();
      if (!stroke || !box) return;
      const next = extendNoteStroke(stroke, notePointFromClient({ x: event.clientX, y: event.clientY }, box));
      draftRef.current = next;
      setDraft(next);
    };
    window.addEventListener('pointermove', onMove, true);
    window.addEventListener('pointerup', finishStroke, true);
    window.addEventListener('pointercancel', finishStroke, true);
    return () => {
      window.removeEventListener('pointermove', onMove, true);
      window.removeEventListener('pointerup', finishStroke, true);
      window.removeEventListener('pointercancel', finishStroke, true);
    };
  }, [strokeActive, finishStroke]);

  const onSurfacePointerDown = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (tool === 'idle' || event.button !== 0) return;
    event.preventDefault();
    event.stopPropagation();
    const at = pointFrom(event);
    if (!at) return;
    event.currentTarget.focus();
    try {
      event.currentTarget.setPointerCapture(event.pointerId);
    } catch {
      // a pointer that is already gone: the window listeners still end the stroke
    }
    historyRef.current = [...historyRef.current, strokesRef.current];
    const stroke = startNoteStroke({ tool, color, size, filled, fillOpacityPercent: fillPercent }, at);
    draftRef.current = stroke;
    setDraft(stroke);
  };

  const undo = useCallback(() => {
    const next = undoNoteStrokes({ history: historyRef.current, strokes: strokesRef.current });
    if (!next) return;
    historyRef.current = next.history;
    write(textRef.current, next.strokes);
  }, [write]);

  useEffect(() => {
    if (!shortcutActive) return;
    const onKeyDown = (event: KeyboardEvent) => {
      if (!(event.ctrlKey || event.metaKey) || event.shiftKey || event.altKey) return;
      if (event.key.toLowerCase() !== 'z' || isTypingTarget(event.target) || isBlockingDialogOpen()) return;
      event.preventDefault();
      event.stopPropagation();
      undo();
    };
    window.addEventListener('keydown', onKeyDown, true);
    return () => window.removeEventListener('keydown', onKeyDown, true);
  }, [shortcutActive, undo]);

  const clearAll = () => {
    historyRef.current = [...historyRef.current, strokesRef.current];
    write(textRef.current, []);
    setTool('idle');
    surfaceRef.current?.focus();
  };

  const chooseTool = (next: Exclude<NoteTool, 'idle'>) => {
    setTool((current) => (current === next ? 'idle' : next));
    if (next !== 'rect') setFillPopupOpen(false);
  };

  const canExport = !!mediaKind && !!mediaSrc && !!props.onExportImage;
  const exportCopy = async () => {
    const { getCurrentProjectId, getVideoElement, onExportImage, onExportError } = latest.current;
    if (!mediaKind || !mediaSrc || !onExportImage || exporting) return;
    const projectId = getCurrentProjectId?.();
    const current = () => mounted.current && getCurrentProjectId?.() === projectId;
    setExporting(true);
    try {
      const content = await renderAnnotatedCopy({
        kind: mediaKind,
        address: mediaSrc,
        strokes: strokesRef.current,
        video: mediaKind === 'video' ? getVideoElement?.() : null,
        surface: { width: nodeWidth * NOTE_SURFACE_SPAN_X, height: nodeHeight * NOTE_SURFACE_SPAN_Y },
      });
      if (!current()) return;
      const { node: source } = latest.current;
      const made = await onExportImage({
        content,
        name: annotatedCopyName(source.name, mediaKind),
        promptText: source.promptText ?? '',
      });
      if (current() && made === false) onExportError?.(NOTE_EXPORT_MESSAGES.failed);
    } catch (error) {
      if (current()) onExportError?.(noteExportMessage(error));
    } finally {
      if (mounted.current) setExporting(false);
    }
  };

  const onTextKeyDown = (event: ReactKeyboardEvent<HTMLTextAreaElement>) => {
    event.stopPropagation();
    if (event.key === 'Enter' && !event.shiftKey && !event.nativeEvent.isComposing) {
      event.preventDefault();
      setTextEditing(false);
      event.currentTarget.blur();
    }
  };

  const drawing = tool !== 'idle';
  const surfaceWidth = nodeWidth * NOTE_SURFACE_SPAN_X;
  const surfaceHeight = nodeHeight * NOTE_SURFACE_SPAN_Y;
  const toolButton = (which: Exclude<NoteTool, 'idle'>, label: string, Icon: typeof Pencil) => (
    <button
      type="button"
      aria-label={label}
      title={label}
      aria-pressed={tool === which}
      {...{ [DATA_ATTRIBUTES.noteTool]: which }}
      className={`flex h-8 items-center gap-1 rounded px-2 text-[12px] ${tool === which ? 'bg-white/25' : 'hover:bg-white/10'}`}
      onClick={() => chooseTool(which)}
    >
      <Icon size={14} />
      {label}
    </button>
  );

  return (
    <div
      className="pointer-events-none absolute inset-0"
      style={{ zIndex: Z_INDEX.nodeNoteOverlay }}
      {...{ [DATA_ATTRIBUTES.nodeNoteRoot]: 'true', [DATA_ATTRIBUTES.nodeId]: node.id }}
    >
      <div
        ref={surfaceRef}
        role="img"
        aria-label={NOTE_TEXTS.surface}
        tabIndex={-1}
        className="absolute outline-none"
        style={{
          left: `-${NOTE_SURFACE_MARGIN_X * 100}%`,
          top: `-${NOTE_SURFACE_MARGIN_Y * 100}%`,
          width: `${NOTE_SURFACE_SPAN_X * 100}%`,
          height: `${NOTE_SURFACE_SPAN_Y * 100}%`,
          pointerEvents: drawing ? 'auto' : 'none',
          cursor: drawing ? 'crosshair' : undefined,
          touchAction: 'none',
        }}
        onPointerDown={onSurfacePointerDown}
        onLostPointerCapture={finishStroke}
        onMouseDown={drawing ? stopHere : undefined}
        onClick={drawing ? stopHere : undefined}
      >
        <NoteStrokesSvg strokes={strokes} draft={draft} width={surfaceWidth} height={surfaceHeight} />
      </div>
      <textarea
        aria-label={NOTE_TEXTS.textLabel}
        placeholder={NOTE_TEXTS.placeholder}
        readOnly={!textEditing}
        value={text}
        {...{ [DATA_ATTRIBUTES.noteTextEditing]: textEditing ? 'true' : 'false' }}
        className="pointer-events-auto absolute left-0 w-full resize-none rounded-md border border-white/20 bg-black/70 px-2 py-1 text-[12px] text-white outline-none"
        style={{ bottom: `calc(100% + ${TEXT_BOX_GAP}px)`, height: TEXT_BOX_HEIGHT }}
        onMouseDown={stopHere}
        onClick={(event) => {
          event.stopPropagation();
          if (!textEditing) setTextEditing(true);
          event.currentTarget.focus();
        }}
        onBlur={() => setTextEditing(false)}
        onKeyDown={onTextKeyDown}
        onKeyUp={stopHere}
        onChange={(event) => {
          if (textEditing) write(event.target.value, strokesRef.current);
        }}
      />
      {controlsVisible && (
        <div
          role="toolbar"
          aria-label={NOTE_TEXTS.toolbar}
          {...{ [DATA_ATTRIBUTES.nodeNoteToolbar]: 'true' }}
          className="pointer-events-auto absolute left-0 flex flex-col justify-center gap-1 rounded-md bg-black/75 px-2 text-white"
          style={{
            bottom: `calc(100% + ${TEXT_BOX_GAP + TEXT_BOX_HEIGHT + TOOLBAR_GAP}px)`,
            height: TOOLBAR_HEIGHT,
            minWidth: '100%',
          }}
          onMouseDown={stopHere}
          onClick={stopHere}
          onDoubleClick={stopHere}
        >
          <div className="flex items-center gap-1 whitespace-nowrap">
            {toolButton('pen', NOTE_TEXTS.pen, Pencil)}
            {toolButton('rect', NOTE_TEXTS.rect, Square)}
            <input
              type="range"
              min={2}
              max={12}
              step={1}
              value={size}
              aria-label={NOTE_TEXTS.size}
              title={`${NOTE_TEXTS.size} ${size}`}
              className="w-16"
              onChange={(event) => setSize(clampNoteSize(Number(event.target.value)))}
            />
            {tool === 'rect' && (
              <div className="relative">
                <button
                  type="button"
                  aria-label={NOTE_TEXTS.fillButton}
                  title={NOTE_TEXTS.fillButton}
                  aria-expanded={fillPopupOpen}
                  className="flex h-8 w-8 items-center justify-center rounded hover:bg-white/10"
                  onClick={() => setFillPopupOpen((open) => !open)}
                >
                  <PaintBucket size={14} />
                </button>
                {fillPopupOpen && (
                  <div
                    role="dialog"
                    aria-label={NOTE_TEXTS.fillPopup}
                    className="absolute bottom-full left-0 mb-1 flex items-center gap-2 rounded-md bg-black/85 p-2 text-[12px]"
                  >
                    {([false, true] as const).map((on) => (
                      <button
                        key={String(on)}
                        type="button"
                        aria-pressed={filled === on}
                        className={`rounded px-2 py-0.5 ${filled === on ? 'bg-white/25' : 'hover:bg-white/10'}`}
                        onClick={() => setFilled(on)}
                      >
                        {on ? NOTE_TEXTS.filled : NOTE_TEXTS.hollow}
                      </button>
                    ))}
                    <input
                      type="range"
                      min={0}
                      max={100}
                      value={fillPercent}
                      aria-label={NOTE_TEXTS.fillOpacity}
                      className="w-20"
                      onChange={(event) => setFillPercent(clampFillPercent(Number(event.target.value)))}
                    />
                    <input
                      type="number"
                      min={0}
                      max={100}
                      value={fillPercent}
                      aria-label={NOTE_TEXTS.fillOpacityPercent}
                      className="w-12 rounded bg-white/10 px-1"
                      onKeyDown={stopHere}
                      onChange={(event) => setFillPercent(clampFillPercent(Number(event.target.value)))}
                    />
                  </div>
                )}
              </div>
            )}
            <div role="group" aria-label={NOTE_TEXTS.secondary} className="ml-auto flex items-center gap-1">
              <button
                type="button"
                disabled={!canExport || exporting}
                title={mediaKind === 'video' ? NOTE_TEXTS.exportVideoFrame : NOTE_TEXTS.exportCopy}
                className="flex h-8 items-center gap-1 rounded px-2 text-[12px] hover:bg-white/10 disabled:opacity-40"
                onClick={() => void exportCopy()}
              >
                <Download size={14} />
                {NOTE_TEXTS.exportCopy}
              </button>
              <button
                type="button"
                aria-label={NOTE_TEXTS.clearAll}
                title={NOTE_TEXTS.clearAll}
                disabled={strokes.length === 0}
                className="flex h-8 w-8 items-center justify-center rounded hover:bg-white/10 disabled:opacity-40"
                onClick={clearAll}
              >
                <Eraser size={14} />
              </button>
            </div>
          </div>
          <div
            role="group"
            aria-label={NOTE_TEXTS.colors}
            {...{ [DATA_ATTRIBUTES.nodeNoteActions]: 'true' }}
            className="flex items-center gap-1"
          >
            {NOTE_PALETTE.map((swatch) => (
              <button
                key={swatch}
                type="button"
                title={`${NOTE_TEXTS.colorPrefix}${swatch}`}
                aria-label={`${NOTE_TEXTS.colorPrefix}${swatch}`}
                aria-pressed={color === swatch}
                {...{ [DATA_ATTRIBUTES.noteColor]: swatch }}
                className={`h-4 w-4 rounded-full border ${color === swatch ? 'border-white' : 'border-transparent'}`}
                style={{ background: swatch }}
                onClick={() => setColor(swatch)}
              />
            ))}
            <input
              type="color"
              aria-label={NOTE_TEXTS.customColor}
              title={NOTE_TEXTS.customColor}
              value={customColor}
              className="h-4 w-5 cursor-pointer border-0 bg-transparent p-0"
              onChange={(event) => {
                setCustomColor(event.target.value);
                setColor(event.target.value);
              }}
            />
          </div>
        </div>
      )}
    </div>
  );
}
