import { act, renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { flushAsync } from '../projects/fakeStorageShell';
import type { ImportedMedia } from './importedMedia';
import { createRuntimePreviewRegistry, type RuntimePreviewDependencies } from './runtimePreviews';
import { useRuntimeMediaPreviews } from './useRuntimeMediaPreviews';

const media = (fields: Partial<ImportedMedia> = {}): ImportedMedia => ({
  type: 'image',
  relativePath: 'assets/images/a.png',
  resolvedUrl: 'asset://localhost/a.png',
  previewUrl: 'blob:1',
  renderProbe: 'preview',
  persisted: true,
  mimeType: 'image/png',
  name: 'a.png',
  width: 320,
  height: 180,
  previewStatus: 'ready',
  ...fields,
});

/** Probes that settle only when the test says so. */
function setup() {
  const revoked: string[] = [];
  const probes: Array<{ url: string; settle: (ok: boolean) => void }> = [];
  const dependencies: RuntimePreviewDependencies = {
    probe: (url) =>
      new Promise<void>((resolve, reject) => {
        probes.push({ url, settle: (ok) => (ok ? resolve() : reject(new Error('no'))) });
      }),
    revoke: (url) => void revoked.push(url),
  };
  return { registry: createRuntimePreviewRegistry(dependencies), revoked, probes };
}

describe('the runtime preview registry', () => {
  it('ignores media without a path or address and revokes nothing for the same media twice', () => {
    const { registry, revoked } = setup();
    registry.register('p1', media({ relativePath: '' }));
    registry.register('p1', media({ previewUrl: null, resolvedUrl: '' }));
    expect(registry.snapshot().size).toBe(0);
    registry.register('p1', media());
    const first = registry.snapshot();
    registry.register('p1', media());
    expect(registry.snapshot()).toBe(first);
    expect(revoked).toEqual([]);
    expect(registry.get('p1', 'assets/images/a.png')).toEqual({
      previewUrl: 'blob:1',
      resolvedUrl: 'asset://localhost/a.png',
      probeResult: 'preview',
      type: 'image',
    });
    expect([registry.getUrl('p1', ''), registry.getUrl('p2', 'assets/images/a.png')]).toEqual([null, null]);
  });

  it('revokes the old blob: address when a new preview arrives for the same key', () => {
    const { registry, revoked } = setup();
    registry.register('p1', media());
    registry.register('p1', media({ previewUrl: 'blob:2' }));
    registry.register('p1', media({ previewUrl: 'https://cdn.test/a.png', renderProbe: 'disk' }));
    expect(revoked).toEqual(['blob:1', 'blob:2']);
    expect(registry.getUrl('p1', 'assets/images/a.png')).toBe('https://cdn.test/a.png');
  });

  it('switches an image to its disk address once that renders; a failed probe changes nothing', async () => {
    const { registry, revoked, probes } = setup();
    registry.register('p1', media());
    expect(probes.map((probe) => probe.url)).toEqual(['asset://localhost/a.png']);
    probes[0].settle(false);
    await flushAsync();
    expect(registry.getUrl('p1', 'assets/images/a.png')).toBe('blob:1');

    registry.register(
      'p1',
      media({ relativePath: 'assets/images/b.png', previewUrl: 'blob:b', resolvedUrl: 'asset://b' }),
    );
    // the change probes every waiting entry again
    expect(probes.slice(1).map((probe) => probe.url)).toEqual(['asset://localhost/a.png', 'asset://b']);
    probes[1].settle(true);
    await flushAsync();
    expect(registry.get('p1', 'assets/images/a.png')).toMatchObject({
      previewUrl: 'asset://localhost/a.png',
      probeResult: 'disk',
    });
    expect(revoked).toEqual(['blob:1']);
  });

  it('drops a probe result that arrives after a later change', async () => {
    const { registry, revoked, probes } = setup();
    registry.register('p1', media());
    registry.register('p1', media({ previewUrl: 'blob:2' }));
    probes[0].settle(true);
    await flushAsync();
    expect(registry.getUrl('p1', 'assets/images/a.png')).toBe('blob:2');
    expect(revoked).toEqual(['blob:1']);
    probes[1].settle(true);
    await flushAsync();
    expect(registry.getUrl('p1', 'assets/images/a.png')).toBe('asset://localhost/a.png');
  });

  it('keeps the blob: preview of a video and revokes every blob: at dispose', async () => {
    const { registry, revoked, probes } = setup();
    registry.register('p1', media({ type: 'video', relativePath: 'assets/videos/v.mp4', previewUrl: 'blob:v' }));
    registry.register(
      'p1',
      media({ relativePath: 'https://cdn.test/x.png', previewUrl: null, resolvedUrl: 'https://cdn.test/x.png' }),
    );
    expect(probes).toEqual([]);
    registry.register('p1', media());
    registry.dispose();
    expect(revoked.sort()).toEqual(['blob:1', 'blob:v']);
    probes[0].settle(true);
    await flushAsync();
    expect(registry.snapshot().size).toBe(0);
  });
});

describe('useRuntimeMediaPreviews', () => {
  it('hands down the current map with stable callbacks and revokes blob: previews at unmount', async () => {
    const { result, rerender, unmount } = renderHook(() => useRuntimeMediaPreviews());
    const register = result.current.registerRuntimeMediaPreview;
    // the registry probes with real media elements here: a video entry needs none
    const video = media({ type: 'video', relativePath: 'assets/videos/v.mp4', previewUrl: 'blob:zelk-v' });
    act(() => register('p1', video));
    rerender();
    expect(result.current.registerRuntimeMediaPreview).toBe(register);
    expect(result.current.runtimeMediaPreviews.get('p1:assets/videos/v.mp4')?.previewUrl).toBe('blob:zelk-v');
    expect(result.current.getRuntimeMediaPreviewUrl('p1', 'assets/videos/v.mp4')).toBe('blob:zelk-v');
    unmount();
    expect(result.current.getRuntimeMediaPreview('p1', 'assets/videos/v.mp4')).toBeNull();
  });
});
