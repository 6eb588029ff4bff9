// Where a phase's frame time goes: a Chromium performance trace through CDP, summed per event
// name as self time on the page's main thread and as total time on the compositor and raster
// threads. Printed only when ZELK_BENCH_PAN_TRACE is set; tracing slows the frames it watches.
import type { CDPSession, Page } from 'playwright-core';

const CATEGORIES = [
  'devtools.timeline',
  'disabled-by-default-devtools.timeline',
  'blink',
  'cc',
  'gpu',
  'viz',
  'v8.execute',
  'toplevel',
].join(',');

interface TraceEvent {
  name: string;
  ph: string;
  ts: number;
  dur?: number;
  /** Thread (CPU) time: what the work cost, however busy the machine was. */
  tdur?: number;
  pid: number;
  tid: number;
  args?: { name?: string };
}

export interface FrameTrace {
  stop(): Promise<string>;
}

export async function startFrameTrace(page: Page): Promise<FrameTrace> {
  const session: CDPSession = await page.context().newCDPSession(page);
  const events: TraceEvent[] = [];
  session.on('Tracing.dataCollected', ({ value }) => events.push(...(value as TraceEvent[])));
  await session.send('Tracing.start', { categories: CATEGORIES, transferMode: 'ReportEvents' });
  return {
    async stop() {
      const complete = new Promise<void>((done) => session.once('Tracing.tracingComplete', () => done()));
      await session.send('Tracing.end');
      await complete;
      await session.detach();
      return summarise(events);
    },
  };
}

/** Self time per event name on one thread: nested complete events are taken out of their parent. */
function selfTimes(events: TraceEvent[]): Map<string, number> {
  const sorted = events
    .filter((event) => event.ph === 'X' && event.dur !== undefined)
    .sort((a, b) => a.ts - b.ts || b.dur! - a.dur!);
  const totals = new Map<string, number>();
  const stack: Array<{ event: TraceEvent; end: number }> = [];
  for (const event of sorted) {
    while (stack.length > 0 && stack[stack.length - 1].end <= event.ts) stack.pop();
    const parent = stack[stack.length - 1];
    if (parent) totals.set(parent.event.name, (totals.get(parent.event.name) ?? 0) - event.dur!);
    totals.set(event.name, (totals.get(event.name) ?? 0) + event.dur!);
    stack.push({ event, end: event.ts + event.dur! });
  }
  return totals;
}

/** CPU time of the thread's outermost tasks. */
function cpuTime(events: TraceEvent[]): number {
  let total = 0;
  let end = -Infinity;
  for (const event of [...events]
    .filter((each) => each.ph === 'X' && each.dur !== undefined)
    .sort((a, b) => a.ts - b.ts)) {
    if (event.ts < end) continue;
    end = event.ts + event.dur!;
    total += event.tdur ?? 0;
  }
  return total;
}

function summarise(events: TraceEvent[]): string {
  const threadNames = new Map<string, string>();
  for (const event of events) {
    if (event.ph === 'M' && event.name === 'thread_name')
      threadNames.set(`${event.pid}:${event.tid}`, event.args?.name ?? '');
  }
  const byThread = new Map<string, TraceEvent[]>();
  for (const event of events) {
    const name = threadNames.get(`${event.pid}:${event.tid}`) ?? '';
    const kind =
      name === 'CrRendererMain' ? 'main' : /Compositor/.test(name) ? name : name === 'VizCompositorThread' ? name : '';
    if (!kind) continue;
    const list = byThread.get(kind) ?? [];
    list.push(event);
    byThread.set(kind, list);
  }
  const frames = events.filter((event) => event.name === 'BeginMainThreadFrame' || event.name === 'BeginFrame').length;
  const lines: string[] = [`  trace: ${frames} begin-frame events`];
  for (const [thread, list] of byThread) {
    const totals = [...selfTimes(list)].sort((a, b) => b[1] - a[1]).slice(0, 12);
    const sum = [...selfTimes(list).values()].reduce((a, b) => a + b, 0);
    lines.push(`  ${thread}: ${(sum / 1000).toFixed(0)} ms busy, ${(cpuTime(list) / 1000).toFixed(0)} ms of CPU`);
    for (const [name, micros] of totals) lines.push(`    ${name.padEnd(40)} ${(micros / 1000).toFixed(1)} ms`);
  }
  return lines.join('\n');
}
