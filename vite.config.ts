import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import { availableParallelism } from 'node:os';
import { fileURLToPath } from 'node:url';

const here = (p: string) => fileURLToPath(new URL(p, import.meta.url));

// Shared library groups get their own preloaded modules so the main module's imports load in parallel.
// A group also takes the modules its members import (React for the icons, the lazy-import helper
// for the animation library), so the group the first screen needs goes first and keeps them:
// otherwise it would load a whole group that only a later view uses.
const vendorGroups: Array<[string, RegExp]> = [
  ['react', /node_modules[\\/](react|react-dom|scheduler)[\\/]|vite[\\/]preload-helper/],
  ['icons', /node_modules[\\/]lucide-react[\\/]/],
  ['motion', /node_modules[\\/](motion|framer-motion|motion-dom|motion-utils)[\\/]/],
  [
    'docs',
    /node_modules[\\/](mammoth|jszip|pako|lop|bluebird|underscore|xmlbuilder|dingbat-to-unicode|@xmldom|base64-js|argparse|sprintf-js|lie|immediate|setimmediate|readable-stream|inherits|safe-buffer|string_decoder|process-nextick-args|core-util-is|isarray|util-deprecate)[\\/]/,
  ],
  ['shell', /[\\/]ui[\\/]shell[\\/]/],
  ['misc', /node_modules[\\/]/],
];

export default defineConfig({
  root: here('./assets'),
  publicDir: here('./assets/public'),
  base: '/',
  plugins: [react(), tailwindcss()],
  server: { host: '127.0.0.1', port: 5175, strictPort: true, fs: { allow: [here('.')] } },
  build: {
    outDir: here('./ui/dist'),
    emptyOutDir: true,
    target: 'es2022',
    chunkSizeWarningLimit: 2048,
    rolldownOptions: {
      output: {
        codeSplitting: {
          groups: vendorGroups.map(([group, test], index) => ({
            name: `vendor-${group}`,
            test,
            priority: vendorGroups.length - index,
          })),
        },
      },
    },
  },
  test: {
    root: here('.'),
    include: ['ui/**/*.test.ts', 'ui/**/*.test.tsx', 'scripts/*.test.mjs'],
    environment: 'jsdom',
    setupFiles: ['ui/testSetup.ts'],
    // Half the cores: a worker per core starts every fork at once and, on a machine that is busy
    // with other work, they miss this Vitest's fixed 60 s start-up limit and each other's time.
    maxWorkers: Math.max(1, Math.floor(availableParallelism() / 2)),
    // The heaviest honest tests (a whole node card or workspace rendered in jsdom) take about 2 s
    // on an idle machine; this holds them with four busy loops per core beside the run.
    testTimeout: 20_000,
    hookTimeout: 30_000,
    teardownTimeout: 30_000,
  },
});
