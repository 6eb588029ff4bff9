// A handle on the media tools for the end-to-end tests. The entry loads this module only when the
// page is driven by automation (the host's --automation mode), so a normal run never exposes it.
import { createElement, Suspense, useState } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { resolveMediaAddress } from '../media-views/mediaSourceRules';
import { LazyVideoTrimEditor } from './videoTrimEditorLoader';

declare global {
  interface Window {
    __ZELK_TOOLS_AUTOMATION__?: ToolsAutomationSurface;
  }
}

export interface TrimEditorReading {
  source: string;
  duration: number;
  startSeconds: number;
  endSeconds: number;
  currentTime: number;
  seeks: number[];
}

export interface ToolsAutomationSurface {
  /**
   * Shows the trim editor for a node's content as the media workbench does: once a video has
   * reported the length, with the whole video as the range. Resolves with the first reading.
   */
  mountVideoTrimEditor(options: { projectId: string; content: string }): Promise<TrimEditorReading>;
  readVideoTrimEditor(): TrimEditorReading | null;
  unmountVideoTrimEditor(): void;
}

function videoLength(source: string): Promise<number> {
  return new Promise((resolve, reject) => {
    const video = document.createElement('video');
    const release = () => {
      video.removeAttribute('src');
      video.load();
    };
    video.preload = 'metadata';
    video.muted = true;
    video.onloadedmetadata = () => {
      const length = video.duration;
      release();
      resolve(Number.isFinite(length) ? length : 0);
    };
    video.onerror = () => {
      release();
      reject(new Error(`the video did not load: ${source}`));
    };
    video.src = source;
  });
}

let mounted: { root: Root; element: HTMLElement } | null = null;
let reading: TrimEditorReading | null = null;

function update(patch: Partial<TrimEditorReading>) {
  if (reading) reading = { ...reading, ...patch };
}

function TrimEditorHost({ source, duration }: { source: string; duration: number }) {
  const [range, setRange] = useState({ startSeconds: 0, endSeconds: duration });
  const [currentTime, setCurrentTime] = useState(0);
  return createElement(
    Suspense,
    { fallback: null },
    createElement(LazyVideoTrimEditor, {
      source,
      duration,
      currentTime,
      startSeconds: range.startSeconds,
      endSeconds: range.endSeconds,
      isProcessing: false,
      stillFrameMarkers: [],
      onChange: (startSeconds, endSeconds) => {
        setRange({ startSeconds, endSeconds });
        update({ startSeconds, endSeconds });
      },
      onSeek: (seconds) => {
        setCurrentTime(seconds);
        update({ currentTime: seconds, seeks: [...(reading?.seeks ?? []), seconds] });
      },
      onPreview: () => undefined,
      onReset: () => {
        setRange({ startSeconds: 0, endSeconds: duration });
        update({ startSeconds: 0, endSeconds: duration });
      },
      onComplete: () => undefined,
      onCreateStillFrame: () => undefined,
      onClose: () => surface.unmountVideoTrimEditor(),
    }),
  );
}

const surface: ToolsAutomationSurface = {
  async mountVideoTrimEditor({ projectId, content }) {
    surface.unmountVideoTrimEditor();
    const source = resolveMediaAddress(projectId, content);
    if (!source) throw new Error(`no address for ${content}`);
    const duration = await videoLength(source);
    reading = { source, duration, startSeconds: 0, endSeconds: duration, currentTime: 0, seeks: [] };
    const element = document.createElement('div');
    document.body.append(element);
    const root = createRoot(element);
    root.render(createElement(TrimEditorHost, { source, duration }));
    mounted = { root, element };
    return reading;
  },
  readVideoTrimEditor: () => reading,
  unmountVideoTrimEditor() {
    if (!mounted) return;
    mounted.root.unmount();
    mounted.element.remove();
    mounted = null;
    reading = null;
  },
};

export function installToolsAutomationSurface(): void {
  window.__ZELK_TOOLS_AUTOMATION__ = surface;
}
