// Lookups in the constant tables that never reach inherited properties ("constructor", "__proto__").
export { ownEntry } from '../../foundation/ownEntry';
