// The trim editor's rules without React: time read-outs, the time under the pointer, handle drags,
// strip positions and which controls are usable.

/** The shortest clip: the host compares end − start in double precision the same way. */
export const MIN_CLIP_SECONDS = 0.1;
/** The handles never come closer than this while dragged. */
export const MIN_HANDLE_GAP_SECONDS = 0.1;
/** The end handle shows the frame this far before the cut. */
export const END_HANDLE_SEEK_LEAD_SECONDS = 0.05;

export type TrimHandle = 'start' | 'end';

export interface TrimRange {
  startSeconds: number;
  endSeconds: number;
}

/** "mm:ss.s"; a rest that rounds to 60.0 carries into the minutes. */
export function formatTrimTime(seconds: number): string {
  if (!Number.isFinite(seconds) || seconds < 0) return '00:00.0';
  let minutes = Math.floor(seconds / 60);
  let tenths = Math.round((seconds - minutes * 60) * 10);
  if (tenths >= 600) {
    minutes += 1;
    tenths -= 600;
  }
  return `${String(minutes).padStart(2, '0')}:${(tenths / 10).toFixed(1).padStart(4, '0')}`;
}

/** The strip's box on screen, as far as the rules need it. */
export interface StripBox {
  left: number;
  width: number;
}

export function timeAtPointer(clientX: number, box: StripBox | null | undefined, duration: number): number {
  if (!box || !(box.width > 0) || !(duration > 0)) return 0;
  const time = ((clientX - box.left) / box.width) * duration;
  return Math.min(duration, Math.max(0, time));
}

export interface HandleDragStep {
  range: TrimRange;
  /** where the video is moved so it shows the frame at the dragged edge */
  seekSeconds: number;
}

/** One pointer position of a handle drag, applied to the working range. */
export function dragHandle(
  handle: TrimHandle,
  pointerTime: number,
  working: TrimRange,
  duration: number,
): HandleDragStep {
  let start = working.startSeconds;
  let end = working.endSeconds;
  if (handle === 'start') start = Math.min(pointerTime, end - MIN_HANDLE_GAP_SECONDS);
  else end = Math.max(pointerTime, start + MIN_HANDLE_GAP_SECONDS);
  // clamped after the gap rule: a video shorter than the gap may bring the handles closer
  start = Math.max(0, start);
  end = Math.min(duration, end);
  const seekSeconds = handle === 'start' ? start : Math.max(start, end - END_HANDLE_SEEK_LEAD_SECONDS);
  return { range: { startSeconds: start, endSeconds: end }, seekSeconds };
}

const share = (value: number, duration: number) => Math.min(100, Math.max(0, (value / duration) * 100));

export interface StripLayout {
  startPercent: number;
  endPercent: number;
  playheadPercent: number;
  selectedSeconds: number;
}

export function stripLayout(range: TrimRange, currentTime: number, duration: number): StripLayout {
  const known = duration > 0;
  return {
    startPercent: known ? (range.startSeconds / duration) * 100 : 0,
    endPercent: known ? (range.endSeconds / duration) * 100 : 100,
    playheadPercent: known ? share(Math.min(duration, Math.max(0, currentTime)), duration) : 0,
    selectedSeconds: Math.max(0, range.endSeconds - range.startSeconds),
  };
}

/** A still-frame marker's place on the strip; a time past the end sits at the right edge. */
export function markerPercent(seconds: number, duration: number): number {
  return duration > 0 ? share(seconds, duration) : 0;
}

export interface TrimControlStates {
  close: boolean;
  preview: boolean;
  stillFrame: boolean;
  reset: boolean;
  complete: boolean;
}

/** Which buttons are disabled; the strip and the handles always work. */
export function disabledTrimControls(input: {
  isProcessing: boolean;
  duration: number;
  selectedSeconds: number;
}): TrimControlStates {
  const tooShort = input.selectedSeconds < MIN_CLIP_SECONDS;
  return {
    close: input.isProcessing,
    preview: input.isProcessing || tooShort,
    stillFrame: input.isProcessing || !(input.duration > 0),
    reset: input.isProcessing,
    complete: input.isProcessing || tooShort,
  };
}
