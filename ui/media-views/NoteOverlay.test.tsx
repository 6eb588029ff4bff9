import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CanvasNode } from '../canvas/model';
import { NOTE_EXPORT_MESSAGES } from './notes';
import { NoteOverlay, type NoteOverlayProps } from './NoteOverlay';
import type { NoteData, NoteStroke } from '../canvas/records/drawing';

const renderCopy = vi.hoisted(() => vi.fn<() => Promise<string>>());
vi.mock('./noteExport', () => ({ renderAnnotatedCopy: renderCopy }));

// the surface: 1000 × 1000 client pixels from (0, 0), so client points are box points
const SURFACE = { left: 0, top: 0, width: 1000, height: 1000, right: 1000, bottom: 1000, x: 0, y: 0 };

const stroke = (id: string, extra: Partial<NoteStroke> = {}): NoteStroke => ({
  id,
  kind: 'freehand',
  points: [{ x: 10, y: 10 }],
  color: '#ff3158',
  size: 5,
  opacity: 1,
  ...extra,
});
const noteWith = (strokes: NoteStroke[], text = ''): NoteData => ({
  text,
  strokes,
  workflow: 'annotation',
  collapsed: false,
  updatedAt: 1,
});

function mount(overrides: Partial<NoteOverlayProps> = {}, noteData?: NoteData) {
  const onChange = vi.fn<(note: NoteData) => void>();
  const node = {
    id: 'n1',
    type: 'image',
    x: 0,
    y: 0,
    content: 'assets/a.png',
    name: '海报',
    promptText: '猫',
    noteData,
  };
  const props: NoteOverlayProps = {
    node: node as CanvasNode,
    onChange,
    shortcutActive: true,
    mediaKind: 'image',
    mediaSrc: 'data:image/png;base64,AA==',
    nodeWidth: 400,
    nodeHeight: 300,
    getCurrentProjectId: () => 'p1',
    ...overrides,
  };
  const view = render(<NoteOverlay {...props} />);
  const surface = view.container.querySelector<HTMLElement>('[aria-label="节点 Note 绘制区域"]')!;
  surface.getBoundingClientRect = () => ({ ...SURFACE, toJSON: () => SURFACE });
  const lastNote = () => onChange.mock.calls.at(-1)?.[0];
  const button = (label: string) =>
    view.container.querySelector<HTMLButtonElement>(`button[aria-label="${label}"], button[title="${label}"]`)!;
  const draw = (tool: 'pen' | 'rect', points: [number, number][]) => {
    const toolButton = view.container.querySelector<HTMLButtonElement>(`[data-note-tool="${tool}"]`)!;
    if (toolButton.getAttribute('aria-pressed') !== 'true') fireEvent.click(toolButton);
    const [first, ...rest] = points;
    fireEvent.pointerDown(surface, { button: 0, pointerId: 1, clientX: first[0], clientY: first[1] });
    for (const [x, y] of rest) fireEvent.pointerMove(window, { pointerId: 1, clientX: x, clientY: y });
    fireEvent.pointerUp(window, { pointerId: 1 });
  };
  const pressUndo = (target: EventTarget = document.body) => {
    const event = new KeyboardEvent('keydown', { key: 'z', ctrlKey: true, bubbles: true, cancelable: true });
    act(() => void target.dispatchEvent(event));
    return event;
  };
  return { ...view, props, onChange, lastNote, surface, button, draw, pressUndo };
}

afterEach(cleanup);

describe('NoteOverlay drawing', () => {
  it('draws a rectangle from its start to the last point, clamped into the box', () => {
    const { draw, lastNote, container } = mount();
    draw('rect', [
      [100, 200],
      [300, 250],
      [1400, -60],
    ]);
    const note = lastNote()!;
    expect(note).toMatchObject({ workflow: 'annotation', collapsed: false, text: '' });
    expect(note.strokes).toEqual([
      expect.objectContaining({
        kind: 'rect',
        points: [
          { x: 100, y: 200 },
          { x: 1000, y: 0 },
        ],
        color: '#ff3158',
        size: 5,
        opacity: 1,
        filled: false,
      }),
    ]);
    expect(note.strokes[0].id).toMatch(/^note_stroke_\d+_[0-9a-z]{5}$/);
    expect(container.querySelectorAll('[data-note-stroke="rect"]')).toHaveLength(1);
  });

  it('keeps every freehand point, those past the surface at 0 and 1000', () => {
    const { draw, lastNote } = mount();
    draw('pen', [
      [500, 500],
      [-200, 500],
      [500, 5000],
    ]);
    expect(lastNote()!.strokes[0].points).toEqual([
      { x: 500, y: 500 },
      { x: 0, y: 500 },
      { x: 500, y: 1000 },
    ]);
  });

  it('draws nothing while no tool is chosen, and hidden controls drop the tool', () => {
    const { draw, onChange, surface, rerender, props } = mount();
    draw('pen', [[1, 1]]);
    expect(onChange).toHaveBeenCalledTimes(1);
    rerender(<NoteOverlay {...props} controlsVisible={false} />);
    fireEvent.pointerDown(surface, { button: 0, pointerId: 2, clientX: 5, clientY: 5 });
    fireEvent.pointerUp(window, { pointerId: 2 });
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it('fills a rectangle at the chosen opacity', () => {
    const { draw, lastNote, button, container } = mount();
    fireEvent.click(container.querySelector('[data-note-tool="rect"]')!);
    fireEvent.click(button('矩形填充设置'));
    fireEvent.click(container.querySelector('[aria-label="矩形填充与透明度"] button:nth-child(2)')!);
    fireEvent.change(container.querySelector('[aria-label="填充透明度百分比"]')!, { target: { value: '180' } });
    draw('rect', [
      [0, 0],
      [10, 10],
    ]);
    expect(lastNote()!.strokes[0]).toMatchObject({ filled: true, fillOpacity: 1 });
  });
});

describe('NoteOverlay undo', () => {
  it('undoes three strokes of one opening one by one, without the canvas seeing the key', () => {
    const canvasKeys = vi.fn();
    window.addEventListener('keydown', canvasKeys);
    const { draw, lastNote, pressUndo } = mount();
    for (const at of [100, 200, 300]) draw('pen', [[at, at]]);
    const drawn = lastNote()!.strokes.map((each) => each.id);
    expect(drawn).toHaveLength(3);
    for (const left of [2, 1, 0]) {
      expect(pressUndo().defaultPrevented).toBe(true);
      expect(lastNote()!.strokes.map((each) => each.id)).toEqual(drawn.slice(0, left));
    }
    expect(canvasKeys).not.toHaveBeenCalled();
    window.removeEventListener('keydown', canvasKeys);
  });

  it('after reopening removes the last stored stroke each time', () => {
    const { pressUndo, lastNote } = mount({}, noteWith([stroke('a'), stroke('b'), stroke('c')]));
    pressUndo();
    expect(lastNote()!.strokes.map((each) => each.id)).toEqual(['a', 'b']);
    pressUndo();
    expect(lastNote()!.strokes.map((each) => each.id)).toEqual(['a']);
  });

  it.each([
    ['the note is not the only selection', { shortcutActive: false }, 'body'],
    ['the key is typed into the note text', {}, 'textarea'],
  ] as const)('leaves Ctrl+Z alone while %s', (_name, overrides, target) => {
    const { pressUndo, onChange, container } = mount(overrides, noteWith([stroke('a')]));
    const box = container.querySelector('textarea')!;
    // the text takes keys once a click has put the caret in it
    if (target === 'textarea') fireEvent.click(box);
    const event = pressUndo(target === 'body' ? document.body : box);
    expect(event.defaultPrevented).toBe(false);
    expect(onChange).not.toHaveBeenCalled();
  });

  it('clears every stroke, and an undo brings them back', () => {
    const { button, lastNote, pressUndo } = mount({}, noteWith([stroke('a'), stroke('b')]));
    fireEvent.click(button('删除全部绘制标注'));
    expect(lastNote()!.strokes).toEqual([]);
    expect(button('删除全部绘制标注').disabled).toBe(true);
    pressUndo();
    expect(lastNote()!.strokes.map((each) => each.id)).toEqual(['a', 'b']);
  });
});

describe('NoteOverlay text and stored strokes', () => {
  it('edits the text only after a click; Enter ends editing and every change writes the strokes too', () => {
    const { container, lastNote, onChange } = mount({}, noteWith([stroke('a')], '旧'));
    const box = container.querySelector('textarea')!;
    fireEvent.change(box, { target: { value: '不该写入' } });
    expect(onChange).not.toHaveBeenCalled();
    fireEvent.click(box);
    expect(box.getAttribute('data-note-text-editing')).toBe('true');
    fireEvent.change(box, { target: { value: '新备注' } });
    expect(lastNote()).toMatchObject({ text: '新备注', strokes: [expect.objectContaining({ id: 'a' })] });
    fireEvent.keyDown(box, { key: 'Enter' });
    expect(box.getAttribute('data-note-text-editing')).toBe('false');
  });

  it('shows a stored selection dashed and every other kind as it is stored', () => {
    const { container } = mount(
      {},
      noteWith([
        stroke('s', {
          kind: 'selection',
          points: [
            { x: 0, y: 0 },
            { x: 500, y: 500 },
          ],
        }),
        stroke('r', {
          kind: 'rect',
          points: [
            { x: 0, y: 0 },
            { x: 500, y: 500 },
          ],
        }),
        stroke('t', { kind: 'text', text: '看这里' }),
        stroke('a', {
          kind: 'arrow',
          points: [
            { x: 0, y: 0 },
            { x: 100, y: 0 },
          ],
        }),
      ]),
    );
    const dashOf = (kind: string) =>
      container.querySelector(`[data-note-stroke="${kind}"]`)?.getAttribute('stroke-dasharray');
    expect(dashOf('selection')).toBe('12 8');
    expect(dashOf('rect')).toBeNull();
    expect(container.querySelector('[data-note-stroke="text"]')?.textContent).toBe('看这里');
    expect(container.querySelector('[data-note-stroke="arrow"]')).not.toBeNull();
  });
});

describe('NoteOverlay annotated copy', () => {
  beforeEach(() => renderCopy.mockReset());
  const exportButton = (container: HTMLElement) =>
    [...container.querySelectorAll('button')].find((each) => each.textContent === '导出标注副本')!;

  it('hands the copy, its name and prompt to the export', async () => {
    renderCopy.mockResolvedValue('data:image/png;base64,QQ==');
    const onExportImage = vi.fn(() => true);
    const { container } = mount({ onExportImage }, noteWith([stroke('a')]));
    await act(async () => void fireEvent.click(exportButton(container)));
    expect(renderCopy).toHaveBeenCalledWith(
      expect.objectContaining({ kind: 'image', surface: { width: 496, height: 420 }, strokes: [expect.anything()] }),
    );
    expect(onExportImage).toHaveBeenCalledWith({
      content: 'data:image/png;base64,QQ==',
      name: '海报 标注副本',
      promptText: '猫',
    });
  });

  it.each([
    [
      'a picture the page may not read',
      new DOMException('tainted', 'SecurityError'),
      NOTE_EXPORT_MESSAGES.remoteForbidden,
    ],
    ['a refused copy', null, NOTE_EXPORT_MESSAGES.failed],
  ])('reports %s', async (_name, failure, message) => {
    if (failure) renderCopy.mockRejectedValueOnce(failure);
    else renderCopy.mockResolvedValue('data:image/png;base64,QQ==');
    const onExportError = vi.fn();
    const { container } = mount({ onExportImage: () => false, onExportError });
    await act(async () => void fireEvent.click(exportButton(container)));
    expect(onExportError).toHaveBeenCalledWith(message);
    expect(renderCopy).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['the project changed', 'project'],
    ['the card went away', 'unmount'],
  ] as const)('drops the copy when %s while it was made', async (_name, what) => {
    let finish!: (value: string) => void;
    renderCopy.mockReturnValue(new Promise((resolve) => (finish = resolve)));
    let projectId = 'p1';
    const onExportImage = vi.fn(() => true);
    const view = mount({ onExportImage, getCurrentProjectId: () => projectId });
    fireEvent.click(exportButton(view.container));
    if (what === 'project') projectId = 'p2';
    else view.unmount();
    await act(async () => finish('data:image/png;base64,QQ=='));
    expect(onExportImage).not.toHaveBeenCalled();
  });

  it('is disabled without a media address', () => {
    const { container } = mount({ mediaSrc: null, onExportImage: () => true });
    expect(exportButton(container).disabled).toBe(true);
  });
});
