import { defineConfig } from 'vitest/config';

// End-to-end suites drive the real host (WebKitWebDriver under Xvfb) and Chromium; one file at a time.
export default defineConfig({
  test: {
    include: ['tests/e2e/**/*.e2e.ts'],
    environment: 'node',
    setupFiles: ['tests/e2e/harness/setup.ts'],
    // a case that starts the host more than once sets 180 s: on a busy machine a start with its
    // sign-in alone can take half a minute
    testTimeout: 60_000,
    hookTimeout: 90_000,
    // a poll waits for the page as long as the harness's own waits do: its 1 s default is shorter
    // than what a busy machine takes to answer a click (a storyboard's board switch encodes the
    // drawing it leaves first)
    expect: { poll: { timeout: 15_000 } },
    fileParallelism: false,
  },
});
