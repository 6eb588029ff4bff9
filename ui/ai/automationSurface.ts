// The generation clients for the end-to-end tests. The entry loads this module only when the page
// is driven by automation (the host's --automation mode), so a normal run never exposes it.
import * as image from './image';
import * as imageRecovery from './imageRecovery';
import * as references from './references';
import * as text from './text';
import * as transport from './transport';

declare global {
  interface Window {
    __ZELK_AI_AUTOMATION__?: AiAutomationSurface;
  }
}

export interface AiAutomationSurface {
  image: typeof image;
  imageRecovery: typeof imageRecovery;
  references: typeof references;
  text: typeof text;
  transport: typeof transport;
}

export function installAiAutomationSurface(): void {
  window.__ZELK_AI_AUTOMATION__ = { image, imageRecovery, references, text, transport };
}
