import { defineConfig } from 'vitest/config';

// Benchmarks: timed by hand so each can print its own figures; run by scripts/bench, never by CI.
export default defineConfig({
  test: {
    include: ['bench/**/*.bench.ts'],
    environment: 'node',
    testTimeout: 300_000,
    fileParallelism: false,
  },
});
