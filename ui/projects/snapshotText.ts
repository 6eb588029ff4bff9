// The JSON texts of a snapshot, built from the kept texts of its records. A save after one edit
// serialises the records that changed and joins the rest, so its cost follows the edit rather
// than the project. The bytes are exactly those of JSON.stringify(snapshot) and of
// JSON.stringify(snapshot, null, 2). Records (nodes, edges, history items) and snapshots are
// never changed in place once they reach the store, so a text kept by identity stays true.
import type { ProjectSnapshot } from './snapshot';

type Serialize = (value: unknown) => string | undefined;

interface TextForm {
  /** The text of one array element at its place inside the snapshot. */
  element: Serialize;
  /** The text of a member's value at its place inside the snapshot. */
  member: Serialize;
  /** Before the first member, between two members, after the last; and the text of no members. */
  open: string;
  separator: string;
  close: string;
  empty: string;
  /** Between a member's key and its value. */
  colon: string;
  /** The same four for an array's elements. */
  arrayOpen: string;
  arraySeparator: string;
  arrayClose: string;
  arrayEmpty: string;
}

const INDENT = '  ';

const hasToJson = (value: unknown) =>
  typeof value === 'object' && value !== null && typeof (value as { toJSON?: unknown }).toJSON === 'function';

/** `serialize` with its texts kept per object, for the array elements that are records. */
function keptPerRecord(serialize: Serialize): Serialize {
  const kept = new WeakMap<object, string>();
  return (value) => {
    if (typeof value !== 'object' || value === null) return serialize(value);
    let text = kept.get(value);
    if (text === undefined) {
      text = serialize(value) ?? 'null';
      kept.set(value, text);
    }
    return text;
  };
}

// Raw line feeds only ever separate JSON.stringify's lines (a string's own line feeds are escaped),
// so moving a nested text one level deeper is a prefix after each of them.
const deeper = (text: string | undefined, indent: string) =>
  text === undefined ? undefined : text.replaceAll('\n', `\n${indent}`);

const COMPACT: TextForm = {
  element: keptPerRecord((value) => JSON.stringify(value)),
  member: (value) => JSON.stringify(value),
  open: '{',
  separator: ',',
  close: '}',
  empty: '{}',
  colon: ':',
  arrayOpen: '[',
  arraySeparator: ',',
  arrayClose: ']',
  arrayEmpty: '[]',
};

const INDENTED: TextForm = {
  element: keptPerRecord((value) => deeper(JSON.stringify(value, null, 2), INDENT.repeat(2))),
  member: (value) => deeper(JSON.stringify(value, null, 2), INDENT),
  open: `{\n${INDENT}`,
  separator: `,\n${INDENT}`,
  close: '\n}',
  empty: '{}',
  colon: ': ',
  arrayOpen: `[\n${INDENT.repeat(2)}`,
  arraySeparator: `,\n${INDENT.repeat(2)}`,
  arrayClose: `\n${INDENT}]`,
  arrayEmpty: '[]',
};

// Texts are put together with "+", not joined: the engine keeps the pieces as a rope and copies
// them once when the text is read, which costs a fraction of an array join of a thousand records.
function arrayText(value: unknown[], form: TextForm): string {
  if (value.length === 0) return form.arrayEmpty;
  let text = form.arrayOpen;
  // every index, holes too: JSON.stringify writes each hole as null
  for (let index = 0; index < value.length; index += 1) {
    if (index > 0) text += form.arraySeparator;
    text += form.element(value[index]) ?? 'null';
  }
  return text + form.arrayClose;
}

function assemble(snapshot: object, form: TextForm): string {
  let text = '';
  for (const key of Object.keys(snapshot)) {
    const value: unknown = (snapshot as Record<string, unknown>)[key];
    const valueText = Array.isArray(value) && !hasToJson(value) ? arrayText(value, form) : form.member(value);
    if (valueText === undefined) continue;
    text += (text === '' ? form.open : form.separator) + JSON.stringify(key) + form.colon + valueText;
  }
  return text === '' ? form.empty : text + form.close;
}

function keptPerSnapshot(form: TextForm, whole: (value: unknown) => string) {
  const kept = new WeakMap<object, string>();
  return (snapshot: ProjectSnapshot | undefined): string => {
    if (!snapshot) return '';
    let text = kept.get(snapshot);
    if (text === undefined) {
      text = hasToJson(snapshot) ? whole(snapshot) : assemble(snapshot, form);
      kept.set(snapshot, text);
    }
    return text;
  };
}

/** JSON.stringify(snapshot): the recovery copy's text of one project ('' for none). */
export const compactSnapshotText = keptPerSnapshot(COMPACT, (value) => JSON.stringify(value) ?? '');

/** JSON.stringify(snapshot, null, 2): the text `project.json` holds ('' for none). */
export const storedSnapshotText = keptPerSnapshot(INDENTED, (value) => JSON.stringify(value, null, 2) ?? '');
