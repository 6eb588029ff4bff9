// The prompt editor's DOM: drawing segments as text and reference chips, reading them back, and
// finding the chip beside the caret. Built with DOM APIs only, never from HTML text.
import type { PromptSegment } from '../canvas/model';
import { PROMPT_CARET_ANCHOR, normalizePromptSegments } from './promptSegments';

export const PROMPT_REFERENCE_ID_ATTRIBUTE = 'data-prompt-reference-id';
export const PROMPT_REFERENCE_TOKEN_ATTRIBUTE = 'data-prompt-reference-token';
export const REMOVE_PROMPT_REFERENCE_ATTRIBUTE = 'data-remove-prompt-reference';
/** Label of a chip whose node is not among the references. */
export const UNKNOWN_REFERENCE_LABEL = '引用';

/** What the editor and its menu know of a referenceable upstream node. */
export interface EditorReference {
  nodeId: string;
  label: string;
  type: string;
  previewUrl: string;
  color: string;
}

export interface ChipLook {
  isLight: boolean;
  borderRadius: number;
}

const hasPicture = (reference: EditorReference | undefined) =>
  !!reference && (reference.type === 'image' || reference.type === 'doodle') && reference.previewUrl !== '';

function chipGlyph(reference: EditorReference | undefined): string {
  if (reference?.type === 'video') return '▶';
  if (reference?.type === 'audio') return '♫';
  return reference?.label ? Array.from(reference.label)[0] : '@';
}

export function createReferenceChip(
  doc: Document,
  nodeId: string,
  reference: EditorReference | undefined,
  look: ChipLook,
): HTMLElement {
  const label = reference?.label ?? UNKNOWN_REFERENCE_LABEL;
  const color = reference?.color ?? '#888';
  const chip = doc.createElement('span');
  chip.contentEditable = 'false';
  chip.setAttribute(PROMPT_REFERENCE_ID_ATTRIBUTE, nodeId);
  chip.setAttribute(PROMPT_REFERENCE_TOKEN_ATTRIBUTE, 'true');
  Object.assign(chip.style, {
    display: 'inline-flex',
    alignItems: 'center',
    gap: '4px',
    height: '22px',
    maxWidth: '160px',
    padding: '0 4px',
    margin: '0 2px',
    verticalAlign: 'middle',
    borderRadius: `${look.borderRadius}px`,
    border: `1px solid ${color}`,
    background: look.isLight ? 'rgba(0,0,0,0.04)' : 'rgba(255,255,255,0.08)',
    userSelect: 'none',
    lineHeight: '1',
  });

  const face = doc.createElement('span');
  Object.assign(face.style, {
    width: '14px',
    height: '14px',
    flex: '0 0 14px',
    borderRadius: '3px',
    overflow: 'hidden',
    display: 'inline-flex',
    alignItems: 'center',
    justifyContent: 'center',
    fontSize: '9px',
    background: color,
    color: '#fff',
  });
  if (hasPicture(reference)) {
    const picture = doc.createElement('img');
    picture.src = reference!.previewUrl;
    picture.alt = '';
    picture.draggable = false;
    Object.assign(picture.style, { width: '100%', height: '100%', objectFit: 'cover', objectPosition: 'center' });
    face.append(picture);
  } else {
    face.textContent = chipGlyph(reference);
  }

  const name = doc.createElement('span');
  name.textContent = label;
  Object.assign(name.style, { maxWidth: '110px', overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' });

  const remove = doc.createElement('span');
  remove.textContent = '×';
  remove.title = `移除 ${label}`;
  remove.setAttribute(REMOVE_PROMPT_REFERENCE_ATTRIBUTE, 'true');
  Object.assign(remove.style, { cursor: 'pointer', opacity: '0.7', padding: '0 1px' });

  chip.append(face, name, remove);
  return chip;
}

export function isReferenceChip(node: Node | null | undefined): node is HTMLElement {
  return !!node && node.nodeType === Node.ELEMENT_NODE && (node as Element).hasAttribute(PROMPT_REFERENCE_ID_ATTRIBUTE);
}

export const isCaretAnchor = (node: Node | null | undefined): boolean =>
  !!node && node.nodeType === Node.TEXT_NODE && node.textContent === PROMPT_CARET_ANCHOR;

/** Replaces the editor's content with the segments. */
export function drawPromptSegments(
  editor: HTMLElement,
  segments: readonly PromptSegment[],
  referenceOf: (nodeId: string) => EditorReference | undefined,
  look: ChipLook,
): void {
  const doc = editor.ownerDocument;
  editor.replaceChildren();
  for (const segment of segments) {
    if (segment.type === 'reference') {
      editor.append(createReferenceChip(doc, segment.nodeId, referenceOf(segment.nodeId), look));
      continue;
    }
    segment.text
      .split(PROMPT_CARET_ANCHOR)
      .join('')
      .split('\n')
      .forEach((part, index) => {
        if (index > 0) editor.append(doc.createElement('br'));
        if (part) editor.append(doc.createTextNode(part));
      });
  }
  if (isReferenceChip(editor.lastChild)) editor.append(doc.createTextNode(PROMPT_CARET_ANCHOR));
}

const BLOCK_TAGS = new Set(['DIV', 'P']);

/** The segments the editor's content stands for, normalised. */
export function readPromptSegments(editor: HTMLElement): PromptSegment[] {
  const raw: PromptSegment[] = [];
  const walk = (parent: Node) => {
    for (const child of Array.from(parent.childNodes)) {
      if (child.nodeType === Node.TEXT_NODE) {
        raw.push({ type: 'text', text: child.textContent ?? '' });
      } else if (isReferenceChip(child)) {
        raw.push({ type: 'reference', nodeId: child.getAttribute(PROMPT_REFERENCE_ID_ATTRIBUTE) ?? '' });
      } else if (child.nodeType === Node.ELEMENT_NODE) {
        const element = child as Element;
        if (element.tagName === 'BR') {
          raw.push({ type: 'text', text: '\n' });
          continue;
        }
        walk(element);
        if (BLOCK_TAGS.has(element.tagName) && element.nextSibling) raw.push({ type: 'text', text: '\n' });
      }
    }
  };
  walk(editor);
  return normalizePromptSegments(raw);
}

export function rangeInside(editor: HTMLElement, range: Range | null | undefined): range is Range {
  return !!range && editor.contains(range.startContainer) && editor.contains(range.endContainer);
}

/**
 * The chip that Backspace (`before`) or Delete (`after`) would remove at a collapsed caret, if
 * the caret's neighbour is one.
 */
export function chipBesideCaret(range: Range, direction: 'before' | 'after'): HTMLElement | null {
  const container = range.startContainer;
  const offset = range.startOffset;
  let neighbour: Node | null = null;
  if (container.nodeType === Node.TEXT_NODE) {
    const length = container.textContent?.length ?? 0;
    // A lone anchor has only the two places around its zero-width character: both count as beside.
    if (isCaretAnchor(container)) {
      neighbour = direction === 'before' ? container.previousSibling : container.nextSibling;
    } else if (direction === 'before' && offset === 0) {
      neighbour = container.previousSibling;
    } else if (direction === 'after' && offset === length) {
      neighbour = container.nextSibling;
    }
  } else {
    const children = container.childNodes;
    neighbour = direction === 'before' ? (children[offset - 1] ?? null) : (children[offset] ?? null);
    if (isCaretAnchor(neighbour)) {
      neighbour = direction === 'before' ? neighbour!.previousSibling : neighbour!.nextSibling;
    }
  }
  return isReferenceChip(neighbour) ? neighbour : null;
}

/** Removes the chip and puts a collapsed caret after its next sibling, or its previous one. */
export function removeChip(chip: HTMLElement, selection: Selection | null): void {
  const parent = chip.parentNode;
  const next = chip.nextSibling;
  const previous = chip.previousSibling;
  chip.remove();
  if (!selection || !parent) return;
  const range = chip.ownerDocument.createRange();
  const place = next ?? previous;
  if (place) range.setStartAfter(place);
  else range.setStart(parent, 0);
  range.collapse(true);
  selection.removeAllRanges();
  selection.addRange(range);
}

/** Puts a chip and an anchor at the range, the caret after the anchor. */
export function insertChipAt(range: Range, chip: HTMLElement, selection: Selection | null): void {
  const anchor = chip.ownerDocument.createTextNode(PROMPT_CARET_ANCHOR);
  range.deleteContents();
  // At either end of a text node, insert beside it rather than split off an empty text node.
  const container = range.startContainer;
  if (container.nodeType === Node.TEXT_NODE && container.parentNode) {
    if (range.startOffset === (container.textContent?.length ?? 0)) range.setStartAfter(container);
    else if (range.startOffset === 0) range.setStartBefore(container);
    range.collapse(true);
  }
  range.insertNode(anchor);
  range.insertNode(chip);
  const caret = chip.ownerDocument.createRange();
  caret.setStartAfter(anchor);
  caret.collapse(true);
  selection?.removeAllRanges();
  selection?.addRange(caret);
}

/** A collapsed range at the end of the editor. */
export function endRange(editor: HTMLElement): Range {
  const range = editor.ownerDocument.createRange();
  range.selectNodeContents(editor);
  range.collapse(false);
  return range;
}

/** Removes an "@" just before the range's start, when there is one. */
export function removeAtSignBefore(range: Range): void {
  const container = range.startContainer;
  if (container.nodeType !== Node.TEXT_NODE || range.startOffset === 0) return;
  const text = container as Text;
  if (text.data[range.startOffset - 1] !== '@') return;
  const at = range.startOffset - 1;
  text.deleteData(at, 1);
  range.setStart(text, at);
  range.collapse(true);
}

/** True when the caret sits in a text node right after an "@". */
export function caretFollowsAtSign(range: Range): boolean {
  const container = range.startContainer;
  return (
    container.nodeType === Node.TEXT_NODE &&
    range.startOffset > 0 &&
    (container as Text).data[range.startOffset - 1] === '@'
  );
}
