// Test support: image, video and audio elements that answer by address, in turn, instead of
// loading anything. Imported by the tests of this folder only.

/** A size (and duration) to load with, an error event, or no answer at all. */
export type FakeMediaAnswer = { width: number; height: number; duration?: number } | 'error' | 'stall';

export interface FakeMediaElements {
  /** Answers for an address in turn, the last one repeating; unknown addresses answer an error. */
  answer(url: string, ...answers: FakeMediaAnswer[]): void;
  /** How often an element was pointed at the address. */
  loads(url: string): number;
  /** Video and audio elements that let go of their source. */
  released(): number;
  restore(): void;
}

const MEDIA_TAGS = new Set(['img', 'video', 'audio']);

export function installFakeMediaElements(): FakeMediaElements {
  const answers = new Map<string, FakeMediaAnswer[]>();
  const loadCounts = new Map<string, number>();
  let releasedCount = 0;
  const original = document.createElement.bind(document);

  const nextAnswer = (url: string): FakeMediaAnswer => {
    const queue = answers.get(url);
    if (!queue || queue.length === 0) return 'error';
    return queue.length > 1 ? queue.shift()! : queue[0];
  };

  const fake = (tag: string) => {
    const element = original(tag) as HTMLImageElement | HTMLMediaElement;
    let source = '';
    const define = (name: string, value: unknown) =>
      Object.defineProperty(element, name, { value, configurable: true });
    Object.defineProperty(element, 'src', {
      configurable: true,
      get: () => source,
      set(url: string) {
        source = url;
        loadCounts.set(url, (loadCounts.get(url) ?? 0) + 1);
        const answer = nextAnswer(url);
        if (answer === 'stall') return;
        queueMicrotask(() => {
          if (answer === 'error') return void element.dispatchEvent(new Event('error'));
          define('naturalWidth', answer.width);
          define('naturalHeight', answer.height);
          define('videoWidth', answer.width);
          define('videoHeight', answer.height);
          define('duration', answer.duration ?? Number.NaN);
          const events = tag === 'img' ? ['load'] : ['loadedmetadata', 'loadeddata', 'canplay'];
          for (const event of events) element.dispatchEvent(new Event(event));
        });
      },
    });
    if (element instanceof HTMLMediaElement) {
      element.removeAttribute = (name: string) => {
        if (name === 'src') source = '';
      };
      element.load = () => {
        if (source === '') releasedCount += 1;
      };
    }
    return element;
  };

  document.createElement = ((tag: string, options?: ElementCreationOptions) =>
    MEDIA_TAGS.has(tag) ? fake(tag) : original(tag, options)) as typeof document.createElement;

  return {
    answer: (url, ...list) => void answers.set(url, list),
    loads: (url) => loadCounts.get(url) ?? 0,
    released: () => releasedCount,
    restore: () => {
      document.createElement = original as typeof document.createElement;
    },
  };
}
