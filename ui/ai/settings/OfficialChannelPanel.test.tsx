import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { CloudApiError } from '../../foundation/cloud/errors';
import { TEST_IDS } from '../../foundation/testIds';
import { createFakeShell, setShellBridge } from '../../shell';
import { defaultModelCatalog, type ModelDefinition } from '../catalog';
import { fetchModelRoutes, pinModelRoute, type ModelRoute, type ModelRoutes } from '../routes';
import { officialRouteLabel } from './officialChannel';
import { OfficialChannelPanel } from './OfficialChannelPanel';

vi.mock('../routes', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../routes')>()),
  fetchModelRoutes: vi.fn(),
  pinModelRoute: vi.fn(),
}));

const fetchRoutes = vi.mocked(fetchModelRoutes);
const pin = vi.mocked(pinModelRoute);

afterEach(() => {
  cleanup();
  setShellBridge(null);
  fetchRoutes.mockReset();
  pin.mockReset();
  vi.restoreAllMocks();
});

const model = (id: string, extra: Partial<ModelDefinition> = {}) => ({
  ...defaultModelCatalog.find((m) => m.id === id)!,
  ...extra,
});
const route = (id: string, selectable = true): ModelRoute => ({
  id,
  name: `secret-name-${id}`,
  provider: `secret-provider-${id}`,
  selectable,
  capabilities: {},
});
const answer = (routes: ModelRoute[], routeId = routes[0]?.id ?? '', source = 'default'): ModelRoutes => ({
  routes,
  preference: { mode: 'default', routeId, source },
});

const status = () => screen.findByTestId(TEST_IDS.officialChannelStatus);
const badge = () => screen.getByTestId(TEST_IDS.officialChannelBadge).textContent;
const routeCaptions = () =>
  screen.getAllByTestId(TEST_IDS.officialChannelRouteCaption).map((caption) => caption.textContent);

describe('officialRouteLabel', () => {
  it.each([
    [1, '线路一'],
    [2, '线路二'],
    [10, '线路十'],
    [11, '线路11'],
    [23, '线路23'],
  ])('%i → %s', (position, label) => expect(officialRouteLabel(position)).toBe(label));
});

describe('OfficialChannelPanel', () => {
  it('shows the not-opened notice for a 404 and the error text for other failures', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    fetchRoutes.mockRejectedValueOnce(
      new CloudApiError({ status: 404, code: 'not_found', message: '读取模型线路失败：404 Not Found.' }),
    );
    render(<OfficialChannelPanel model={model('glm-5')} isLight={false} />);
    expect((await status()).textContent).toBe('当前模型暂未开放官方通道。');
    expect(badge()).toBe('未开放');
    expect(warn).not.toHaveBeenCalled();

    fetchRoutes.mockRejectedValueOnce(new Error('读取模型线路失败：500 Internal Server Error.'));
    fireEvent.click(screen.getByTestId(TEST_IDS.officialChannelRefresh));
    await waitFor(() =>
      expect(screen.getByTestId(TEST_IDS.officialChannelStatus).textContent).toBe('官方通道状态读取失败，请稍后重试。'),
    );
    expect(warn).toHaveBeenCalledWith('Failed to load official channels:', expect.any(Error));
    expect(screen.queryByTestId(TEST_IDS.officialChannelBadge)).toBeNull();
  });

  it('with unselectable routes only, offers none', async () => {
    fetchRoutes.mockResolvedValue(answer([route('r1', false), route('r2', false)]));
    render(<OfficialChannelPanel model={model('gpt-image-2')} isLight />);
    expect((await status()).textContent).toBe('当前操作暂未开放官方通道，请切换模型或联系管理员。');
    expect(badge()).toBe('未开放');
  });

  it('looks up the Suno model under its upstream id, with one tab and no tab row', async () => {
    fetchRoutes.mockResolvedValue(answer([route('only')]));
    render(<OfficialChannelPanel model={model('suno-5.5')} isLight={false} />);
    await screen.findByTestId(TEST_IDS.officialChannelRoute);
    expect(fetchRoutes).toHaveBeenCalledWith('suno_music', 'sunoMusic', expect.any(AbortSignal));
    expect(screen.queryByRole('tablist')).toBeNull();
    expect(routeCaptions()).toEqual(['官方通道']);
  });

  it('captions routes by position past ten, marks the default choice and never shows names', async () => {
    const routes = Array.from({ length: 12 }, (_, i) => route(`r${i + 1}`));
    fetchRoutes.mockResolvedValue(answer([route('hidden', false), ...routes], 'r11'));
    const { container } = render(<OfficialChannelPanel model={model('seedance-2.0')} isLight={false} />);
    await screen.findAllByTestId(TEST_IDS.officialChannelRoute);
    expect(routeCaptions()).toEqual([
      ...Array.from({ length: 10 }, (_, i) => officialRouteLabel(i + 1)),
      '线路11',
      '线路12',
    ]);
    const chosen = screen
      .getAllByTestId(TEST_IDS.officialChannelRoute)
      .filter((b) => b.getAttribute('aria-pressed') === 'true');
    expect(chosen.map((b) => b.textContent)).toEqual([expect.stringContaining('线路11默认')]);
    expect(container.textContent).not.toMatch(/secret-/);
  });

  it('pins a route, disabling all while it runs, and keeps the choice when a pin fails', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    fetchRoutes.mockResolvedValue(answer([route('a'), route('b')], 'a'));
    let finishPin!: (value: ModelRoutes['preference']) => void;
    pin.mockReturnValueOnce(new Promise((resolve) => (finishPin = resolve)));
    render(<OfficialChannelPanel model={model('glm-5')} isLight={false} />);
    const [, second] = await screen.findAllByTestId(TEST_IDS.officialChannelRoute);
    fireEvent.click(second);
    expect(pin).toHaveBeenCalledWith('glm-5', 'chat', 'b');
    expect(screen.getAllByTestId(TEST_IDS.officialChannelRoute).every((b) => (b as HTMLButtonElement).disabled)).toBe(
      true,
    );
    await act(async () => finishPin({ mode: 'pinned', routeId: 'b', source: 'user' }));
    const pressed = () =>
      screen.getAllByTestId(TEST_IDS.officialChannelRoute).map((b) => b.getAttribute('aria-pressed'));
    expect(pressed()).toEqual(['false', 'true']);

    pin.mockRejectedValueOnce(new Error('boom'));
    fireEvent.click(screen.getAllByTestId(TEST_IDS.officialChannelRoute)[0]);
    expect(await screen.findByText('通道切换失败，请稍后重试。')).toBeTruthy();
    expect(pressed()).toEqual(['false', 'true']);
    expect(warn).toHaveBeenCalledWith('Failed to save official channel preference:', expect.any(Error));
  });

  it('aborts the load of a left tab and ignores its late outcome', async () => {
    const signals: AbortSignal[] = [];
    let failFirst!: (error: unknown) => void;
    fetchRoutes.mockImplementationOnce((_id, _kind, signal) => {
      signals.push(signal!);
      return new Promise((_, reject) => (failFirst = reject));
    });
    fetchRoutes.mockResolvedValueOnce(answer([route('e1'), route('e2')]));
    render(<OfficialChannelPanel model={model('gpt-image-2')} isLight={false} />);
    fireEvent.click(screen.getByRole('tab', { name: '编辑' }));
    await screen.findAllByTestId(TEST_IDS.officialChannelRoute);
    expect(signals[0].aborted).toBe(true);
    expect(fetchRoutes).toHaveBeenLastCalledWith('gpt-image-2', 'imageEdit', expect.any(AbortSignal));
    await act(async () => failFirst(new DOMException('aborted', 'AbortError')));
    expect(routeCaptions()).toEqual(['线路一', '线路二']);
    expect(screen.queryByTestId(TEST_IDS.officialChannelStatus)).toBeNull();
  });

  it('on an own relay in the desktop shell shows only the note and loads nothing', () => {
    setShellBridge(createFakeShell());
    render(<OfficialChannelPanel model={model('glm-5', { customRelayEnabled: true })} isLight={false} />);
    expect(screen.getByTestId(TEST_IDS.officialChannelPanel).textContent).toBe(
      '当前模型使用你在本机配置的自有通道，不消耗星辰点。',
    );
    expect(fetchRoutes).not.toHaveBeenCalled();
  });
});
