import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setMediaBytesReader } from '../ai/mediaBytes';
import type { CanvasNode, NodePatch } from '../canvas/model';
import { installFakeCloudFetch, jsonAnswer, type FakeCloudFetch } from '../foundation/cloud/fakeCloudFetch';
import { TEST_IDS } from '../foundation/testIds';
import { node } from './testing/planFixtures';
import { TrustedAssetBadge } from './TrustedAssetBadge';
import { useTrustedAsset } from './useTrustedAsset';

const ROUTES = 'GET /api/ai/model-routes/seedance-2.0';
const routes = (capabilities: object) =>
  jsonAnswer(200, {
    routes: [{ id: 'r1', name: '线路一', provider: 'acme', capabilities }],
    preference: { mode: 'default', routeId: 'r1' },
  });

let cloud: FakeCloudFetch;
beforeEach(() => {
  cloud = installFakeCloudFetch();
  setMediaBytesReader(async () => new Uint8Array([1, 2, 3]));
});
afterEach(() => {
  cleanup();
  setMediaBytesReader(null);
  cloud.restore();
});

function Harness({ start, patches }: { start: CanvasNode; patches: NodePatch[] }) {
  const controller = useTrustedAsset({
    node: start,
    allNodes: [start],
    edges: [],
    currentProjectId: 'p1',
    onUpdateNode: (_, patch) => patches.push(patch),
    resolvedSource: null,
  });
  return <TrustedAssetBadge node={start} controller={controller} />;
}

async function openPanel(start: CanvasNode) {
  const patches: NodePatch[] = [];
  const view = render(<Harness start={start} patches={patches} />);
  fireEvent.click(screen.getByTestId(TEST_IDS.canvasNodeCertificationBadge));
  await act(async () => {});
  return { patches, view };
}

const image = node('img', 'image', { content: 'assets/a.png' });

describe('trusted-asset panel', () => {
  it('disables the upload on a route without asset checking', async () => {
    cloud.on(ROUTES, () => routes({ assetCertification: false }));
    await openPanel(image);
    expect(screen.getByTestId(TEST_IDS.canvasNodeCertificationPanel).textContent).toContain(
      '当前模型选中的线路未开放可信素材审核',
    );
    expect(screen.getByRole('button', { name: '上传当前画面并审核' })).toHaveProperty('disabled', true);
  });

  it('closes after a ready upload', async () => {
    cloud.on(ROUTES, () => routes({ assetCertification: true, assetModerationStrategies: ['default'] }));
    cloud.on('POST /api/ai/assets/upload', () => jsonAnswer(200, { assetId: 'asset-1', status: 'ready' }));
    const { patches } = await openPanel(image);
    expect(screen.getByText('当前线路：线路一')).toBeTruthy();
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: '上传当前画面并审核' }));
    });
    expect(patches.at(-1)).toMatchObject({ mediaCertificationStatus: 'ready', mediaCertificationAssetId: 'asset-1' });
    expect(screen.queryByTestId(TEST_IDS.canvasNodeCertificationPanel)).toBeNull();
  });

  it('keeps a pending node open with the refresh button, and binds nothing for a too-short manual id', async () => {
    cloud.on(ROUTES, () => routes({ assetCertification: true }));
    const pending = { ...image, mediaCertificationStatus: 'pending' as const, mediaCertificationAssetId: 'asset-9' };
    const { patches } = await openPanel(pending);
    expect(screen.getByRole('button', { name: '刷新审核状态' })).toHaveProperty('disabled', false);
    fireEvent.click(screen.getByRole('button', { name: '已有 Asset ID' }));
    fireEvent.change(screen.getByLabelText('可信素材 Asset ID'), { target: { value: 'asset://abc' } });
    fireEvent.click(screen.getByRole('button', { name: '查询并绑定' }));
    expect(patches).toEqual([
      {
        mediaCertificationStatus: 'failed',
        mediaCertificationMessage: 'Asset ID 不能为空，请粘贴所选中转返回的真实标识。',
      },
    ]);
    expect(cloud.paths().filter((path) => path.includes('assets'))).toEqual([]);
    expect(screen.getByTestId(TEST_IDS.canvasNodeCertificationPanel)).toBeTruthy();
  });
});
