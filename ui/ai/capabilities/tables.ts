// Lookups in the constant tables that never reach inherited properties ("constructor", "__proto__").

export function ownEntry<T>(table: Readonly<Record<string, T>> | undefined, key: string | number): T | undefined {
  return table && Object.hasOwn(table, key) ? table[key] : undefined;
}
