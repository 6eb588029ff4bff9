// The JSON texts of a snapshot, byte-identical to JSON.stringify(snapshot) and to
// JSON.stringify(snapshot, null, 2). A save after one edit joins the kept texts of the records that
// did not change and serialises the rest, so its cost follows the edit rather than the project. A
// snapshot whose records are mostly new (a project just opened, an undo across everything) is
// serialised in one native call instead: a call per record costs several times as much, and texts
// kept for records that may never come back only feed the collector. Its records get texts of their
// own once they reach a later snapshot. Records (nodes, edges, history items) and snapshots are
// never changed in place once they reach the store, so a text kept by identity stays true.
import { compareJsonValues } from './jsonValueEquality';
import type { ProjectSnapshot } from './snapshot';

type Serialize = (value: unknown) => string | undefined;

interface TextForm {
  /** The text of one array element at its place inside the snapshot. */
  element: Serialize;
  /** The text of a member's value at its place inside the snapshot. */
  member: Serialize;
  /** The text of the whole snapshot in one call. */
  whole: (value: unknown) => string;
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

/** A snapshot's text, and the pieces it was joined from (none when it was serialised whole). */
interface SnapshotText {
  text: string;
  /** Per written member: its key and its value's text, an array's as the texts of its elements. */
  members: Array<{ key: string; value: string | string[] }> | null;
}

const INDENT = '  ';

/** Snapshots serialised whole that are remembered: their records become worth a text of their own. */
const RECENT_WHOLE_SNAPSHOTS = 4;

const hasToJson = (value: unknown) =>
  typeof value === 'object' && value !== null && typeof (value as { toJSON?: unknown }).toJSON === 'function';

const isRecordArray = (value: unknown): value is unknown[] => Array.isArray(value) && !hasToJson(value);

// Raw line feeds only ever separate JSON.stringify's lines (a string's own line feeds are escaped),
// so moving a nested text one level deeper is a prefix after each of them.
const deeper = (text: string | undefined, indent: string) =>
  text === undefined ? undefined : text.replaceAll('\n', `\n${indent}`);

const COMPACT: TextForm = {
  element: (value) => JSON.stringify(value),
  member: (value) => JSON.stringify(value),
  whole: (value) => JSON.stringify(value) ?? '',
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
  element: (value) => deeper(JSON.stringify(value, null, 2), INDENT.repeat(2)),
  member: (value) => deeper(JSON.stringify(value, null, 2), INDENT),
  whole: (value) => JSON.stringify(value, null, 2) ?? '',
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

const sameArrays = (a: readonly string[], b: readonly string[]) =>
  a.length === b.length && a.every((text, index) => text === b[index]);

function textsOf(form: TextForm) {
  const records = new WeakMap<object, string>();
  const snapshots = new WeakMap<object, SnapshotText>();
  /** The record arrays of the latest snapshots serialised whole (not the snapshots: their texts may go). */
  const recentWhole: Array<Map<string, unknown[]>> = [];

  /** The element was at this place in a snapshot serialised whole: it is being kept, not replaced. */
  const survived = (key: string, index: number, element: object) =>
    recentWhole.some((arrays) => arrays.get(key)?.[index] === element);

  /** More than half of the elements would need a text made now; decided as soon as it is certain. */
  function mostlyNew(arrays: Map<string, unknown[]>): boolean {
    let total = 0;
    for (const array of arrays.values()) total += array.length;
    let known = 0;
    let unknown = 0;
    for (const [key, array] of arrays) {
      for (let index = 0; index < array.length; index += 1) {
        const element: unknown = array[index];
        const isKnown =
          typeof element !== 'object' || element === null || records.has(element) || survived(key, index, element);
        if (isKnown) known += 1;
        else unknown += 1;
        if (known * 2 >= total) return false;
        if (unknown * 2 > total) return true;
      }
    }
    return false;
  }

  const recordArrays = (snapshot: object) => {
    const arrays = new Map<string, unknown[]>();
    for (const key of Object.keys(snapshot)) {
      const value: unknown = (snapshot as Record<string, unknown>)[key];
      if (isRecordArray(value)) arrays.set(key, value);
    }
    return arrays;
  };

  const elementText = (value: unknown): string => {
    if (typeof value !== 'object' || value === null) return form.element(value) ?? 'null';
    let text = records.get(value);
    if (text === undefined) {
      text = form.element(value) ?? 'null';
      records.set(value, text);
    }
    return text;
  };

  // Texts are put together with "+", not joined: the engine keeps the pieces as a rope and copies
  // them once when the text is read, which costs a fraction of an array join of a thousand records.
  function assemble(snapshot: object): SnapshotText {
    const members: NonNullable<SnapshotText['members']> = [];
    let text = '';
    for (const key of Object.keys(snapshot)) {
      const value: unknown = (snapshot as Record<string, unknown>)[key];
      let valueText: string | undefined;
      if (isRecordArray(value)) {
        // every index, holes too: JSON.stringify writes each hole as null
        const elements = Array.from({ length: value.length }, (_, index) => elementText(value[index]));
        members.push({ key, value: elements });
        valueText = form.arrayEmpty;
        for (let index = 0; index < elements.length; index += 1) {
          valueText = index === 0 ? form.arrayOpen + elements[0] : valueText + form.arraySeparator + elements[index];
        }
        if (elements.length > 0) valueText += form.arrayClose;
      } else {
        valueText = form.member(value);
        if (valueText === undefined) continue;
        members.push({ key, value: valueText });
      }
      text += (text === '' ? form.open : form.separator) + JSON.stringify(key) + form.colon + valueText;
    }
    return { text: text === '' ? form.empty : text + form.close, members };
  }

  function kept(snapshot: object): SnapshotText {
    let entry = snapshots.get(snapshot);
    if (entry === undefined) {
      const arrays = hasToJson(snapshot) ? null : recordArrays(snapshot);
      if (!arrays || mostlyNew(arrays)) {
        entry = { text: form.whole(snapshot), members: null };
        if (arrays) recentWhole.unshift(arrays);
        recentWhole.length = Math.min(recentWhole.length, RECENT_WHOLE_SNAPSHOTS);
      } else {
        entry = assemble(snapshot);
      }
      snapshots.set(snapshot, entry);
    }
    return entry;
  }

  const text = (snapshot: ProjectSnapshot | undefined): string => (snapshot ? kept(snapshot).text : '');

  /**
   * Whether the two texts are the same, compared piece by piece where both were joined from
   * pieces, so a large text is not copied flat just to be compared. Two joined texts with the same
   * members are equal exactly when their pieces are: each piece is one whole JSON value.
   */
  const same = (a: ProjectSnapshot | undefined, b: ProjectSnapshot | undefined): boolean => {
    if (a === b) return true;
    if (!a || !b) return false;
    const first = kept(a);
    const second = kept(b);
    if (first.text.length !== second.text.length) return false;
    const [ours, theirs] = [first.members, second.members];
    const piecewise =
      ours !== null &&
      theirs !== null &&
      ours.length === theirs.length &&
      ours.every((member, index) => typeof member.value === typeof theirs[index].value);
    if (!piecewise) {
      const verdict = compareJsonValues(a, b);
      return verdict === 'unsure' ? first.text === second.text : verdict === 'same';
    }
    return ours.every((member, index) => {
      const other = theirs[index];
      if (member.key !== other.key) return false;
      return typeof member.value === 'string'
        ? member.value === other.value
        : sameArrays(member.value, other.value as string[]);
    });
  };

  return { text, same };
}

const compact = textsOf(COMPACT);
const stored = textsOf(INDENTED);

/** JSON.stringify(snapshot): the recovery copy's text of one project ('' for none). */
export const compactSnapshotText = compact.text;
/** Whether two snapshots have the same recovery-copy text. */
export const sameCompactSnapshotText = compact.same;

/** JSON.stringify(snapshot, null, 2): the text `project.json` holds ('' for none). */
export const storedSnapshotText = stored.text;
/** Whether two snapshots have the same `project.json` text. */
export const sameStoredSnapshotText = stored.same;
