// Drives ui/media through the handle the page installs under automation only, in either engine.
import type { Page } from 'playwright-core';
import type { DesktopApp } from './desktop';

// Runs inside the page; texts travel in and out, so both drivers can carry the values.
const mediaAction = `async function mediaAction(action, args) {
  const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  for (let i = 0; i < 400 && !window.__ZELK_MEDIA_AUTOMATION__; i += 1) await wait(25);
  const surface = window.__ZELK_MEDIA_AUTOMATION__;
  if (!surface) throw new Error('no media handle in this page');
  const text = async (blob) => (blob === null ? null : { text: await blob.text(), type: blob.type });
  switch (action) {
    case 'put':
      return surface.store.putBrowserMedia(new Blob([args.text], { type: args.mimeType }), args.name, args.mimeType);
    case 'get':
      return text(await surface.store.getBrowserMediaBlob(args.reference));
    case 'delete':
      return surface.store.deleteBrowserMedia(args.reference);
    case 'readObjectUrl': {
      const url = surface.createMediaObjectUrl(new Blob([args.text]));
      const bytes = await surface.readMediaBytes(url, '');
      const fetched = await fetch(url).then(
        (response) => 'fetched ' + response.status,
        (error) => 'refused: ' + error.name,
      );
      return { text: new TextDecoder().decode(bytes), fetched };
    }
    case 'download': {
      const progress = [];
      const blob = await surface.downloadRemoteMediaCached(args.url, {
        onProgress: (loaded, total, fromCache) => progress.push([loaded, total, fromCache]),
      });
      return { ...(await text(blob)), last: progress.at(-1) };
    }
    case 'upload': {
      const token = localStorage.getItem('zelk_ai_studio_cloud_token');
      const response = await fetch('/api/beta/assets', {
        method: 'POST',
        body: args.text,
        headers: {
          Authorization: 'Bearer ' + token,
          'Content-Type': args.mimeType,
          'X-Zelk-Project-Id': '1',
          'X-Zelk-File-Name': encodeURIComponent(args.name),
        },
      });
      return (await response.json()).url;
    }
    case 'probe': {
      // an address, or bytes shown through an object URL
      const bytes = args.base64 ? Uint8Array.from(atob(args.base64), (c) => c.charCodeAt(0)) : null;
      const url = bytes ? surface.createMediaObjectUrl(new Blob([bytes], { type: args.mimeType })) : args.url;
      const outcome = (promise) => promise.then((value) => value ?? true, (error) => 'failed: ' + error.message);
      const rendered = await outcome(surface.probeMediaRender(url, args.kind));
      const measured = await outcome(surface.measureImportedMedia(url, args.kind));
      if (bytes) surface.revokeMediaObjectUrl(url);
      return { rendered, measured };
    }
    case 'import': {
      const source = args.base64
        ? { kind: 'file', file: new File([Uint8Array.from(atob(args.base64), (c) => c.charCodeAt(0))], args.name, { type: args.mimeType }) }
        : args.source;
      return surface.importMedia(args.projectId, source, { localFirst: args.localFirst });
    }
    default:
      throw new Error('unknown action ' + action);
  }
}`;

interface Outcome<T> {
  ok: boolean;
  value?: T;
  error?: string;
}

const settle = `.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error: String((error && error.message) || error) }))`;

export async function mediaInDesktop<T>(app: DesktopApp, action: string, args: Record<string, unknown> = {}) {
  const outcome = await app.driver.executeAsync<Outcome<T>>(
    `const [action, args, done] = arguments; (${mediaAction})(action, args)${settle}.then(done);`,
    [action, args],
  );
  if (!outcome.ok) throw new Error(`${action} failed in the page: ${outcome.error}`);
  return outcome.value as T;
}

export async function mediaInBrowser<T>(page: Page, action: string, args: Record<string, unknown> = {}) {
  const outcome = (await page.evaluate(
    `(${mediaAction})(${JSON.stringify(action)}, ${JSON.stringify(args)})${settle}`,
  )) as Outcome<T>;
  if (!outcome.ok) throw new Error(`${action} failed in the page: ${outcome.error}`);
  return outcome.value as T;
}
