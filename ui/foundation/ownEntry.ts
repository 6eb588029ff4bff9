// Lookups keyed by a string from outside (storage, a file, a server answer): only the table's own
// entries count, never what every object inherits ("constructor", "toString", "__proto__").

export function ownEntry<T>(table: Readonly<Record<string, T>> | undefined, key: string | number): T | undefined {
  return table && Object.hasOwn(table, key) ? table[key] : undefined;
}
