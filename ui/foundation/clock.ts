// The one source of time for the interface. Tests install a fake clock; every delay the
// application waits for is named in `DELAYS` (add new ones there, with a short reason).

export interface Clock {
  now(): number;
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  setInterval(callback: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

const systemClock: Clock = {
  now: () => Date.now(),
  setTimeout: (callback, ms) => globalThis.setTimeout(callback, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof globalThis.setTimeout>),
  setInterval: (callback, ms) => globalThis.setInterval(callback, ms),
  clearInterval: (handle) => globalThis.clearInterval(handle as ReturnType<typeof globalThis.setInterval>),
};

let current: Clock = systemClock;

export function clock(): Clock {
  return current;
}

export function now(): number {
  return current.now();
}

/** Installs a clock (tests); `null` restores the system clock. */
export function setClock(next: Clock | null): void {
  current = next ?? systemClock;
}

/** A manual clock for tests: time moves only through `advance`. */
export function createManualClock(start = 0): Clock & {
  advance(ms: number): void;
  set(ms: number): void;
  /** When the earliest pending timer is due, or `undefined` when none is pending. */
  nextDue(): number | undefined;
} {
  let time = start;
  let nextHandle = 1;
  const timers = new Map<number, { at: number; callback: () => void; every?: number }>();
  const runDue = () => {
    for (;;) {
      let dueId: number | undefined;
      let dueAt = Infinity;
      for (const [id, timer] of timers) if (timer.at <= time && timer.at < dueAt) [dueId, dueAt] = [id, timer.at];
      if (dueId === undefined) return;
      const timer = timers.get(dueId)!;
      if (timer.every !== undefined) timer.at += Math.max(1, timer.every);
      else timers.delete(dueId);
      timer.callback();
    }
  };
  return {
    now: () => time,
    setTimeout(callback, ms) {
      const id = nextHandle++;
      timers.set(id, { at: time + Math.max(0, ms), callback });
      return id;
    },
    clearTimeout: (handle) => void timers.delete(handle as number),
    setInterval(callback, ms) {
      const id = nextHandle++;
      timers.set(id, { at: time + Math.max(1, ms), callback, every: ms });
      return id;
    },
    clearInterval: (handle) => void timers.delete(handle as number),
    advance(ms) {
      const target = time + ms;
      for (;;) {
        let next = Infinity;
        for (const timer of timers.values()) next = Math.min(next, timer.at);
        if (next > target) break;
        time = Math.max(time, next);
        runDue();
      }
      time = target;
    },
    set(ms) {
      time = ms;
      runDue();
    },
    nextDue() {
      let next: number | undefined;
      for (const timer of timers.values()) if (next === undefined || timer.at < next) next = timer.at;
      return next;
    },
  };
}

/** Every delay the interface waits for, in milliseconds. */
export const DELAYS = {
  /** Object URLs of downloads stay alive this long so the download can start. */
  downloadUrlRelease: 60_000,
  /** Gap between the downloads of one media export: browsers drop clicks that follow too closely. */
  mediaExportGap: 120,
  /** Longest wait for the keychain; past it the user is told and may try again. */
  keychainResponse: 1_500,
  /** Start-up waits this long for the keychain's session token; a locked keyring may be prompting. */
  cloudTokenRead: 5_000,
  /** A toast of the interface stays this long; a new message restarts it. */
  toast: 3_000,
  /**
   * A prompt being typed is held at once but drawn by the canvas once keys pause this long: the
   * editor shows every key itself, and a redraw of the whole canvas per key would hold up the next.
   */
  typedPromptRedraw: 150,
  /** Quiet time after the last canvas change before the project is saved. */
  autosave: 180,
  /** Quiet time before the local-storage mirror of the open project is written. */
  projectMirror: 80,
  /**
   * While a pan or zoom runs neither of the two is written: both wait until the view has rested
   * this long. Longer than the plain look's rest, so a frame that comes late under load is not
   * taken for the end of the gesture.
   */
  saveAfterViewRest: 500,
  /** Just after a project switch both saves wait longer, so the new project settles first. */
  saveAfterProjectSwitch: 260,
  /** How long "just after a project switch" lasts. */
  projectSwitchWindow: 220,
  /**
   * The desktop's recovery copy (the whole local-storage project map) is written once saves have
   * paused this long, so a large map is not rewritten between keystrokes ...
   */
  recoveryCopyQuiet: 1_000,
  /** ... and no later than this after the first save it has not taken yet. */
  recoveryCopyLongestWait: 5_000,
  /** Edge changes save on the next turn, without waiting for the autosave. */
  edgeSave: 0,
  /** The signed-in account is read again this often while the window stays open (6 hours). */
  accountSessionRefresh: 6 * 60 * 60 * 1000,
  /** Back in the foreground after at least this long, the session is read again; sooner, only the balance. */
  accountSessionResume: 300_000,

  // Generation clients: one abort timer per request; polled tasks also have an interval and a deadline.
  /** Any generation request without a limit of its own. */
  generationRequest: 120_000,
  chatCompletion: 120_000,
  /** The cloud's model directory is only a hint: past this the workspace goes on without it. */
  cloudModelDirectory: 8_000,
  relayModelDirectory: 15_000,
  cloudImageAttempt: 300_000,
  /** Capacity retries of a cloud image submit stop this long after the first attempt. */
  imageCapacityWindow: 300_000,
  relayImageAsyncSubmit: 30_000,
  relayImageSync: 300_000,
  relayImageEdit: 300_000,
  relayImageTaskQuery: 20_000,
  relayImageTaskInterval: 2_000,
  relayImageTaskDeadline: 300_000,
  recoveryQuery: 20_000,
  recoveryInterval: 2_000,
  recoveryDefaultWait: 30_000,
  /** A recovery always gets at least one interval to find its result. */
  recoveryMinimumWait: 2_000,
  /** Speech, voice sample upload and voice clone. */
  speechRequest: 120_000,
  musicSubmit: 30_000,
  musicTaskQuery: 20_000,
  musicTaskInterval: 8_000,
  musicTaskDeadline: 900_000,
  videoSubmitAttempt: 30_000,
  videoCapacityWindow: 900_000,
  videoTaskQuery: 20_000,
  videoTaskInterval: 5_000,
  videoTaskDeadline: 900_000,
  videoTaskLookup: 20_000,
  videoRelayAuthProbe: 15_000,
  referenceUpload: 120_000,
  referenceFetch: 60_000,
  routeList: 15_000,
  trustedAssetUpload: 120_000,
  trustedAssetStatus: 30_000,
  /** A trusted asset under review is asked about again this often (at most `TRUSTED_ASSET_MAX_POLLS` times). */
  trustedAssetPollInterval: 2_000,
  /** Wait before a capacity retry when the service names none (or 0). */
  capacityRetryDefault: 1_500,
  /** Capacity waits are kept between these, whatever the service asks for. */
  capacityRetryMin: 250,
  capacityRetryMax: 5_000,
  /** Each charge or refund label floats above the balance this long (its animation's length). */
  starChargeDisplay: 1_500,
  /** A card asks for its price this long after its request last changed: not once per key. */
  generationQuote: 250,
  /**
   * A media element that answers neither load nor error within this long counts as failed: one
   * stalled video would otherwise hold up a whole batch of dropped files.
   */
  mediaElementLoad: 20_000,
  /** Waits before measuring a freshly written project file again (the disk may not serve it yet). */
  mediaMeasureRetries: [120, 260, 520],
  /** A typed relay key reaches its session copy after this pause, not on every keystroke. */
  modelKeySessionWrite: 350,
  /** The show-or-hide-all button of the model settings pulses this long when pressed. */
  modelVisibilityPulse: 180,
  /** Hovering an edge this long shows its delete button (a passing pointer shows nothing). */
  edgeDeleteHover: 1_000,
  /** A media element that failed loads again after these waits (a just-written file may not be served yet). */
  mediaPreviewRetries: [180, 360, 720],
  /** Video controls fade after the pointer rests this long. */
  videoControlsHide: 1_700,
  /** Controls of a newly given video stay a little longer. */
  videoControlsHideAfterSource: 2_200,
  /** Leaving a player hides its controls (and a volume button its popup) after this pause. */
  mediaControlsLeave: 260,
  /** Leaving a video's popup closes it after this grace, so the pointer can cross the gap. */
  videoPopupClose: 100,
  /** A failed still-frame capture is shown this long. */
  videoCaptureError: 3_600,

  // Canvas pointer gestures.
  /** A card drag session ends on the turn after any mouse release, once the gesture's own handlers ran. */
  nodeDragSessionEnd: 0,
  /** The magnetic ball fades out this long after the pointer leaves the handle. */
  magneticBallFade: 140,
  /** After a burst the ball comes back this long after the slowest particle landed. */
  magneticBallRecharge: 60,
  /** A pan or zoom counts as running until the view has rested this long: cards draw plain meanwhile. */
  viewGestureRest: 180,

  // Generate on the node card and the resumption of its media jobs.
  /** Generate presses closer than this to the last accepted one are ignored (double clicks). */
  generationPressGap: 800,
  /** A job still running upstream is asked about again after this pause. */
  mediaTaskRecheck: 10_000,
  /** Between two lookups of a cloud video whose task id never arrived. */
  videoLookupRetry: 5_000,
  /** A card's video poll ends after this and is re-armed, so a card made again for the node takes over soon. */
  cardVideoResumeWindow: 60_000,
  /** The progress overlay keeps showing the finished result this long. */
  generationCommitDisplay: 420,
  /** The elapsed seconds of a running job tick this often. */
  generationElapsedTick: 1_000,
  /** The storyboard editor's hint line stays this long after opening and after leaving review. */
  storyboardHint: 2_600,
  /** The trim editor's hidden video gets this long for each load or seek of its thumbnails. */
  videoThumbnailEvent: 3_500,

  // Derived media and node uploads.
  /** An uploaded file's local preview outlives its stored copy this long, so the card can switch over. */
  nodeUploadPreviewRelease: 1_000,
  /** An edited picture's local preview outlives its stored copy this long. */
  editedImagePreviewRelease: 1_200,

  // Drops and the library drag.
  /** The click that ends a library drag over a popup's backdrop comes this soon after the drop. */
  libraryDropOverlayClick: 220,
  /** A dropped file's local preview outlives its stored copy this long, so the card can switch over. */
  dropPreviewRelease: 1_000,
  // Media workbench.
  /** A still frame waits this long at most for the seek to its time before it draws. */
  workbenchStillFrameSeek: 900,
  // The audio workbench.
  /** "已复制" stays on the request copy button this long. */
  audioWorkbenchCopied: 1_400,
  /** A voice sample whose duration is not known by then is given up as unreadable. */
  cloneSampleProbe: 10_000,
  // Asset library.
  /** A library video that shows no frame by then gives no thumbnail, so it frees its capture slot. */
  assetThumbnailCapture: 15_000,
} as const;

/** Resolves after `ms` on the current clock. */
export function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => void current.setTimeout(resolve, ms));
}
