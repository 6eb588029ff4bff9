// The generation clients for the end-to-end tests. The entry loads this module only when the page
// is driven by automation (the host's --automation mode), so a normal run never exposes it.
import * as audio from './audio';
import * as audioRecovery from './audioRecovery';
import * as image from './image';
import * as imageRecovery from './imageRecovery';
import * as music from './music';
import * as references from './references';
import * as routes from './routes';
import * as text from './text';
import * as transport from './transport';
import * as trustedAssets from './trustedAssets';
import * as video from './video';
import * as videoTask from './videoTask';

declare global {
  interface Window {
    __ZELK_AI_AUTOMATION__?: AiAutomationSurface;
  }
}

const modules = {
  audio,
  audioRecovery,
  image,
  imageRecovery,
  music,
  references,
  routes,
  text,
  transport,
  trustedAssets,
  video,
  videoTask,
};

export type AiAutomationSurface = typeof modules;

export function installAiAutomationSurface(): void {
  window.__ZELK_AI_AUTOMATION__ = modules;
}
