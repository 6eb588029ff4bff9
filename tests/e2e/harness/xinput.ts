// Real input through the X server: the pointer and keyboard a user has, not WebDriver's synthetic
// events. Points are client coordinates of the host window's page (the window has no decorations
// under Xvfb, so its origin is the page's origin).
import type { DesktopApp } from './desktop';
import { runTool } from './processes';

export interface Point {
  x: number;
  y: number;
}

export type Button = 'left' | 'middle' | 'right';
const buttonNumber: Record<Button, string> = { left: '1', middle: '2', right: '3' };

export interface XInput {
  /** Moves the pointer to a page point. */
  move(to: Point): Promise<void>;
  click(at: Point, button?: Button): Promise<void>;
  doubleClick(at: Point): Promise<void>;
  down(at: Point, button?: Button): Promise<void>;
  up(button?: Button): Promise<void>;
  /** Presses at `from`, moves in `steps` steps to `to` and releases there. */
  drag(from: Point, to: Point, options?: { steps?: number; button?: Button; modifiers?: string[] }): Promise<void>;
  /** Presses a key combination in xdotool's names, for example "ctrl+z" or "Escape". */
  key(combo: string): Promise<void>;
  /** Types text into the focused element, `delayMs` between key presses. It returns once the X server
   *  has the keys; the page handles them later, so wait for what they do. */
  type(text: string, delayMs?: number): Promise<void>;
  /** The page point of an element's centre, or null when it is not in the page. */
  centreOf(selector: string): Promise<Point | null>;
}

/** Real input for the app's window; the window is looked up by its title once. */
export async function xinputFor(app: DesktopApp, windowTitle = 'Zelk 2.9.2'): Promise<XInput> {
  const env = { ...process.env, DISPLAY: app.display };
  const xdotool = (args: string[]) => runTool('xdotool', args, { env });
  const { stdout } = await xdotool(['search', '--name', windowTitle, 'getwindowgeometry', '--shell']);
  const fields = new Map(
    stdout
      .trim()
      .split('\n')
      .map((line) => line.split('=') as [string, string]),
  );
  const origin = { x: Number(fields.get('X') ?? 0), y: Number(fields.get('Y') ?? 0) };
  const screen = (p: Point) => [String(Math.round(origin.x + p.x)), String(Math.round(origin.y + p.y))];

  const input: XInput = {
    move: async (to) => void (await xdotool(['mousemove', ...screen(to)])),
    click: async (at, button = 'left') =>
      void (await xdotool(['mousemove', ...screen(at), 'click', buttonNumber[button]])),
    doubleClick: async (at) =>
      void (await xdotool(['mousemove', ...screen(at), 'click', '--repeat', '2', '--delay', '80', '1'])),
    down: async (at, button = 'left') =>
      void (await xdotool(['mousemove', ...screen(at), 'mousedown', buttonNumber[button]])),
    up: async (button = 'left') => void (await xdotool(['mouseup', buttonNumber[button]])),
    drag: async (from, to, options = {}) => {
      const steps = Math.max(1, options.steps ?? 12);
      const button = buttonNumber[options.button ?? 'left'];
      const args = ['mousemove', ...screen(from)];
      for (const modifier of options.modifiers ?? []) args.push('keydown', modifier);
      args.push('mousedown', button, 'sleep', '0.05');
      for (let step = 1; step <= steps; step += 1) {
        const x = from.x + ((to.x - from.x) * step) / steps;
        const y = from.y + ((to.y - from.y) * step) / steps;
        args.push('mousemove', ...screen({ x, y }), 'sleep', '0.02');
      }
      args.push('sleep', '0.05', 'mouseup', button);
      for (const modifier of options.modifiers ?? []) args.push('keyup', modifier);
      await xdotool(args);
    },
    key: async (combo) => void (await xdotool(['key', '--clearmodifiers', combo])),
    type: async (text, delayMs = 12) => void (await xdotool(['type', '--delay', String(delayMs), '--', text])),
    centreOf: (selector) =>
      app.driver.execute<Point | null>(
        `const el = document.querySelector(arguments[0]);
         if (!el) return null;
         const r = el.getBoundingClientRect();
         return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`,
        [selector],
      ),
  };
  return input;
}
