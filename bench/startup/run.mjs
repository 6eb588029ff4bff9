// Start-up: process start to the mounted sign-in card in our host, against a bare WebKitGTK window
// showing a trivial page from a custom scheme, alternating runs under one Xvfb.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { buildBareWebview } from './bareWebview.mjs';

const root = resolve(import.meta.dirname, '../..');
const rounds = Number(process.env.ZELK_BENCH_ROUNDS ?? 7);
const bare = buildBareWebview();

const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'], {
  stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
});
const display = await new Promise((done) => xvfb.stdio[3].once('data', (chunk) => done(`:${String(chunk).trim()}`)));

function timeOnce(command, args, env) {
  return new Promise((done, fail) => {
    const started = process.hrtime.bigint();
    const child = spawn(command, args, {
      env: { ...process.env, DISPLAY: display, ...env },
      stdio: ['ignore', 'pipe', 'ignore'],
    });
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      fail(new Error(`${command} did not mount`));
    }, 30_000);
    child.stdout.on('data', (chunk) => {
      if (!String(chunk).includes('mounted')) return;
      const elapsed = Number(process.hrtime.bigint() - started) / 1e6;
      clearTimeout(timer);
      child.kill('SIGTERM');
      child.once('exit', () => done(elapsed));
    });
  });
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const host = [];
const baseline = [];
const dataHome = mkdtempSync(join(tmpdir(), 'zelk-bench-'));
// the trivial page: #root already has content, so the bare window reports at its first load
const trivialPage = mkdtempSync(join(tmpdir(), 'zelk-bench-page-'));
writeFileSync(join(trivialPage, 'index.html'), '<!doctype html><title>bare</title><div id="root"><p>ready</p></div>');
try {
  for (let i = 0; i < rounds; i += 1) {
    host.push(
      await timeOnce(join(root, 'build', 'zelk-ai-studio'), [], { ZELK_STARTUP_PROBE: '1', XDG_DATA_HOME: dataHome }),
    );
    baseline.push(await timeOnce(bare, [trivialPage], { XDG_DATA_HOME: dataHome }));
  }
} finally {
  xvfb.kill();
  rmSync(dataHome, { recursive: true, force: true });
  rmSync(trivialPage, { recursive: true, force: true });
}
const ratio = median(host) / median(baseline);
console.log(
  `start-up to the sign-in card, median of ${rounds}: host ${median(host).toFixed(0)} ms, ` +
    `bare web view on a trivial page ${median(baseline).toFixed(0)} ms`,
);
console.log(`ratio host / bare: ${ratio.toFixed(3)} (target at most 1.15)`);
