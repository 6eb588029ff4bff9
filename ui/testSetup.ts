// Every rendered tree is unmounted after its test: a workspace root left mounted would answer the
// next test's keys and save into its storage.
import { afterEach } from 'vitest';

if (typeof document !== 'undefined') {
  const { cleanup } = await import('@testing-library/react');
  afterEach(() => cleanup());
}
