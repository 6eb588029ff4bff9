// Builds the bare WebKitGTK window that the desktop benchmarks measure the host against.
import { execFileSync } from 'node:child_process';
import { join, resolve } from 'node:path';

const root = resolve(import.meta.dirname, '../..');

/** Compiles bare_webview.cpp into build/ and answers the program's path. */
export function buildBareWebview() {
  const bare = join(root, 'build', 'bench-bare-webview');
  execFileSync(
    'bash',
    [
      '-c',
      `g++ -std=c++20 -O2 -o '${bare}' '${join(import.meta.dirname, 'bare_webview.cpp')}' $(pkg-config --cflags --libs webkit2gtk-4.1 gtk+-3.0)`,
    ],
    { stdio: 'inherit' },
  );
  return bare;
}
