// Test support: media elements that play, pause and seek without decoding anything. The state of
// each element is kept here; tests move time with `setTime` and read what the player asked for.

interface PlaybackState {
  paused: boolean;
  ended: boolean;
  currentTime: number;
  duration: number;
  playRefused: boolean;
}

export interface FakePlayback {
  /** Gives the element a duration and fires loadedmetadata and loadeddata. */
  load(element: HTMLMediaElement, duration: number): void;
  /** Moves playback to a time and fires timeupdate. */
  setTime(element: HTMLMediaElement, seconds: number): void;
  state(element: HTMLMediaElement): PlaybackState;
  restore(): void;
}

export function installFakePlayback(): FakePlayback {
  const states = new WeakMap<HTMLMediaElement, PlaybackState>();
  const stateOf = (element: HTMLMediaElement) => {
    let state = states.get(element);
    if (!state) {
      state = { paused: true, ended: false, currentTime: 0, duration: Number.NaN, playRefused: false };
      states.set(element, state);
    }
    return state;
  };
  const prototype = HTMLMediaElement.prototype;
  const saved = ['play', 'pause', 'load', 'paused', 'ended', 'currentTime', 'duration'].map(
    (name) => [name, Object.getOwnPropertyDescriptor(prototype, name)] as const,
  );
  const define = (name: string, descriptor: PropertyDescriptor) =>
    Object.defineProperty(prototype, name, { configurable: true, ...descriptor });

  define('play', {
    value(this: HTMLMediaElement) {
      const state = stateOf(this);
      if (state.paused) {
        state.paused = false;
        state.ended = false;
        this.dispatchEvent(new Event('play'));
      }
      return Promise.resolve();
    },
  });
  define('pause', {
    value(this: HTMLMediaElement) {
      const state = stateOf(this);
      if (state.paused) return;
      state.paused = true;
      this.dispatchEvent(new Event('pause'));
    },
  });
  define('load', { value() {} });
  define('paused', {
    get: function (this: HTMLMediaElement) {
      return stateOf(this).paused;
    },
  });
  define('ended', {
    get: function (this: HTMLMediaElement) {
      return stateOf(this).ended;
    },
  });
  define('duration', {
    get: function (this: HTMLMediaElement) {
      return stateOf(this).duration;
    },
  });
  define('currentTime', {
    get: function (this: HTMLMediaElement) {
      return stateOf(this).currentTime;
    },
    set: function (this: HTMLMediaElement, seconds: number) {
      stateOf(this).currentTime = seconds;
    },
  });

  return {
    load(element, duration) {
      stateOf(element).duration = duration;
      element.dispatchEvent(new Event('loadedmetadata'));
      element.dispatchEvent(new Event('loadeddata'));
    },
    setTime(element, seconds) {
      stateOf(element).currentTime = seconds;
      element.dispatchEvent(new Event('timeupdate'));
    },
    state: stateOf,
    restore() {
      for (const [name, descriptor] of saved) {
        if (descriptor) Object.defineProperty(prototype, name, descriptor);
        else delete (prototype as unknown as Record<string, unknown>)[name];
      }
    },
  };
}
