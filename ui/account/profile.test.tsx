import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useRef, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeCloudFetch, jsonAnswer, type FakeCloudFetch } from '../foundation/cloud/fakeCloudFetch';
import { resetCloudTokenForTests } from '../foundation/cloudToken';
import { listAppLogs, resetAppLogsKeyForTests } from '../foundation/runtimeLog';
import { scopedStorageKey } from '../foundation/storage';
import { TEST_IDS } from '../foundation/testIds';
import { loadAppProfile, type AppProfile } from './appProfile';
import { AvatarAdjustModal } from './AvatarAdjustModal';
import { clampOffset, coverScale, shownSize, sourceSquare } from './avatarCrop';
import { exportPathLabel, storagePathLabel } from './menuPathLabels';
import { CONTACT_SYNC_WARNING, syncAccountContact } from './useAccountContactSync';
import { useAppProfile } from './useAppProfile';
import { accountMenuEntries } from './zelkMenuActions';
import { ZelkMenu, type ZelkMenuProps } from './ZelkMenu';

const PROFILE_KEY = 'zelk_ai_studio_app_profile';
const JPEG = 'data:image/jpeg;base64,AAAA';

beforeEach(() => {
  localStorage.clear();
  resetAppLogsKeyForTests();
});
afterEach(cleanup);

describe('stored profile', () => {
  it.each([
    ['not JSON', '{oops', { displayName: 'Zelk 用户' }],
    [
      'no text name',
      JSON.stringify({ displayName: 7, contact: 'x', avatarDataUrl: JPEG }),
      { displayName: 'Zelk 用户' },
    ],
    [
      'an empty name',
      JSON.stringify({ displayName: '', contact: '138' }),
      { displayName: 'Zelk 用户', contact: '138' },
    ],
    [
      'a full record',
      JSON.stringify({ displayName: 'Ann', avatarDataUrl: JPEG }),
      { displayName: 'Ann', avatarDataUrl: JPEG },
    ],
    [
      'an avatar that is no picture',
      JSON.stringify({ displayName: 'Ann', avatarDataUrl: 'https://example.com/a.png' }),
      { displayName: 'Ann' },
    ],
    ['nothing', null, { displayName: 'Zelk 用户' }],
  ])('loads %s', (_, stored, expected) => {
    if (stored !== null) localStorage.setItem(PROFILE_KEY, stored);
    expect(loadAppProfile()).toEqual(expected);
  });

  it('uses the account namespace', () => {
    localStorage.setItem('zelk_ai_studio_cloud_account_id', 'u9');
    localStorage.setItem('zelk_ai_studio_account_u9_app_profile', JSON.stringify({ displayName: 'Nine' }));
    expect(loadAppProfile().displayName).toBe('Nine');
  });
});

describe('avatar crop', () => {
  it('covers the circle with a 600 × 300 picture at zoom 1', () => {
    const natural = { width: 600, height: 300 };
    expect(coverScale(natural)).toBe(1);
    const shown = shownSize(natural, 1);
    expect([shown.width, shown.height]).toEqual([600, 300]);
    expect(clampOffset({ x: 400, y: 50 }, shown)).toEqual({ x: 150, y: 0 });
    expect(clampOffset({ x: -400, y: -50 }, shown)).toEqual({ x: -150, y: 0 });
    expect(sourceSquare(natural, 1, { x: 0, y: 0 })).toEqual({ x: 150, y: 0, side: 300 });
  });

  it('lets a 300 × 300 picture at zoom 3 move ±300 and crops a side of 100', () => {
    const natural = { width: 300, height: 300 };
    expect(clampOffset({ x: 999, y: -999 }, shownSize(natural, 3))).toEqual({ x: 300, y: -300 });
    expect(sourceSquare(natural, 3, { x: 0, y: 0 })).toEqual({ x: 100, y: 100, side: 100 });
    expect(sourceSquare(natural, 3, { x: 300, y: -300 })).toEqual({ x: 0, y: 200, side: 100 });
  });
});

describe('avatar editor', () => {
  let drawn: unknown[][];
  beforeEach(() => {
    drawn = [];
    const context = { drawImage: (...args: unknown[]) => drawn.push(args), imageSmoothingQuality: 'low' };
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(context as never);
    vi.spyOn(HTMLCanvasElement.prototype, 'toDataURL').mockImplementation(function (this: HTMLCanvasElement, type) {
      return `data:${type};w=${this.width};h=${this.height}`;
    });
  });
  afterEach(() => vi.restoreAllMocks());

  const openEditor = (size: { width: number; height: number } | null) => {
    const onConfirm = vi.fn();
    const onCancel = vi.fn();
    render(<AvatarAdjustModal source={JPEG} isLight={false} onCancel={onCancel} onConfirm={onConfirm} />);
    const image = screen.getByAltText('头像裁剪预览') as HTMLImageElement;
    if (size) {
      Object.defineProperty(image, 'naturalWidth', { value: size.width });
      Object.defineProperty(image, 'naturalHeight', { value: size.height });
      fireEvent.load(image);
    }
    return { image, onConfirm, onCancel };
  };

  it('crops the centre square of a 600 × 300 picture into a 512 × 512 JPEG', () => {
    const { image, onConfirm } = openEditor({ width: 600, height: 300 });
    expect(image.style.left).toBe('-150px');
    fireEvent.click(screen.getByRole('button', { name: '使用头像' }));
    expect(drawn).toEqual([[image, 150, 0, 300, 300, 0, 0, 512, 512]]);
    expect(onConfirm).toHaveBeenCalledWith('data:image/jpeg;w=512;h=512');
  });

  it('does nothing for a picture without a natural size', () => {
    const { onConfirm } = openEditor(null);
    fireEvent.click(screen.getByRole('button', { name: '使用头像' }));
    expect(drawn).toEqual([]);
    expect(onConfirm).not.toHaveBeenCalled();
  });

  it('clamps a dragged offset when the slider zooms back out', () => {
    const { image } = openEditor({ width: 300, height: 300 });
    fireEvent.change(screen.getByLabelText('头像缩放'), { target: { value: '3' } });
    const circle = image.parentElement!;
    fireEvent.pointerDown(circle, { pointerId: 1, clientX: 0, clientY: 0 });
    // only the pointer that started moves the picture
    fireEvent.pointerMove(circle, { pointerId: 2, clientX: 50, clientY: 0 });
    expect(image.style.left).toBe('-300px');
    fireEvent.pointerMove(circle, { pointerId: 1, clientX: 500, clientY: 0 });
    fireEvent.pointerUp(circle, { pointerId: 1 });
    expect(image.style.left).toBe('0px');
    fireEvent.change(screen.getByLabelText('头像缩放'), { target: { value: '2' } });
    // shown 600 wide: the offset is clamped to 150 and the picture sits at (300 - 600) / 2 + 150
    expect(image.style.left).toBe('0px');
    fireEvent.change(screen.getByLabelText('头像缩放'), { target: { value: '1' } });
    expect(image.style.left).toBe('0px');
    expect(image.style.width).toBe('300px');
  });

  it('cancels on the backdrop and the close icon, not inside the card', () => {
    const { onCancel } = openEditor({ width: 300, height: 300 });
    fireEvent.mouseDown(screen.getByRole('dialog'));
    expect(onCancel).not.toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByTestId(TEST_IDS.avatarAdjustModal));
    fireEvent.click(screen.getByRole('button', { name: '关闭' }));
    expect(onCancel).toHaveBeenCalledTimes(2);
  });
});

const noop = () => {};

/** The menu as the workspace root wires it, with the profile hook and the crop editor's pending state. */
function MenuHarness(overrides: Partial<ZelkMenuProps> & { toasts?: string[]; onProfile?: (p: AppProfile) => void }) {
  const popupRef = useRef<HTMLDivElement>(null);
  const avatarInputRef = useRef<HTMLInputElement>(null);
  const [expanded, setExpanded] = useState(false);
  const profile = useAppProfile({ showToast: (message) => overrides.toasts?.push(message) });
  return (
    <>
      <ZelkMenu
        popupRef={popupRef}
        avatarInputRef={avatarInputRef}
        isLight={false}
        shellStyle={{}}
        contentStyle={{}}
        scrollAreaStyle={{}}
        appProfile={profile.appProfile}
        setAppProfile={profile.setAppProfile}
        handleProfileAvatarUpload={profile.handleProfileAvatarUpload}
        isSaveStatusExpanded={expanded}
        setIsSaveStatusExpanded={setExpanded}
        storagePathLabel="/data/work"
        exportPathLabel="默认导出位置"
        currentProjectLockEnabled={false}
        supportsPortableProjectFolder
        onReselectSavePath={noop}
        onOpenSaveFolder={noop}
        onReselectExportPath={noop}
        onOpenExportFolder={noop}
        onExportProject={noop}
        onImportProject={noop}
        onExportPortableProjectFolder={noop}
        onImportPortableProjectFolder={noop}
        onOpenProjectLock={noop}
        onOpenAccount={noop}
        onOpenSettings={noop}
        onOpenShortcuts={noop}
        onOpenLogs={noop}
        onAbout={noop}
        onLogout={noop}
        onClose={noop}
        {...overrides}
      />
      {profile.pendingAvatarDataUrl && (
        <div data-testid="pending-avatar">
          <button type="button" onClick={profile.cancelProfileAvatar}>
            cancel crop
          </button>
          <button type="button" onClick={() => profile.commitProfileAvatar(JPEG)}>
            commit crop
          </button>
        </div>
      )}
      <button type="button" onClick={() => void syncAccountContact(profile.setAppProfile)}>
        sync contact
      </button>
    </>
  );
}

// the namespace follows the signed-in account id, which a session answer stores
const stored = () => JSON.parse(localStorage.getItem(scopedStorageKey('app_profile')) ?? 'null') as AppProfile | null;
const settle = () => act(async () => {});

describe('account menu', () => {
  const rename = (text: string, key: string) => {
    fireEvent.click(screen.getByTitle('编辑显示名称'));
    const input = screen.getByLabelText('编辑显示名称');
    expect(document.activeElement).toBe(input);
    fireEvent.change(input, { target: { value: text } });
    fireEvent.keyDown(input, { key });
  };

  it('writes the loaded profile once, stores a rename, turns blanks into the default, and keeps the name on Escape', () => {
    localStorage.setItem(PROFILE_KEY, JSON.stringify({ displayName: '', contact: 'me' }));
    render(<MenuHarness />);
    expect(stored()).toEqual({ displayName: 'Zelk 用户', contact: 'me' });
    rename('  Ann  ', 'Enter');
    expect(stored()?.displayName).toBe('Ann');
    rename('Bob', 'Escape');
    expect(screen.getByTitle('编辑显示名称').textContent).toBe('Ann');
    expect(stored()?.displayName).toBe('Ann');
    rename('   ', 'Enter');
    expect(stored()?.displayName).toBe('Zelk 用户');
  });

  const pick = async (file: File, toasts: string[], opens: boolean) => {
    const before = toasts.length;
    fireEvent.change(screen.getByTestId(TEST_IDS.zelkMenuAvatarInput), { target: { files: [file] } });
    await waitFor(() => expect(!!screen.queryByTestId('pending-avatar') || toasts.length > before).toBe(true));
    expect(!!screen.queryByTestId('pending-avatar')).toBe(opens);
  };

  it('opens the crop editor for the same picture twice, stores the result and reports a file that is no picture', async () => {
    const toasts: string[] = [];
    render(<MenuHarness toasts={toasts} />);
    const picture = new File([new Uint8Array([1, 2, 3])], 'me.png', { type: 'image/png' });
    await pick(picture, toasts, true);
    fireEvent.click(screen.getByText('cancel crop'));
    expect((screen.getByTestId(TEST_IDS.zelkMenuAvatarInput) as HTMLInputElement).value).toBe('');
    await pick(picture, toasts, true);
    fireEvent.click(screen.getByText('commit crop'));
    expect(toasts).toEqual(['头像已更新']);
    expect(stored()?.avatarDataUrl).toBe(JPEG);

    await pick(new File(['hello'], 'notes.txt', { type: 'text/plain' }), toasts, false);
    expect(toasts).toEqual(['头像已更新', '头像读取失败']);
  });

  describe('contact sync', () => {
    let cloud: FakeCloudFetch;
    beforeEach(() => {
      resetCloudTokenForTests();
      cloud = installFakeCloudFetch();
      localStorage.setItem('zelk_ai_studio_cloud_token', 'tok-0');
    });
    afterEach(() => cloud.restore());

    it.each([
      [{ id: 'u1', account: ' me@example.com ', phone: ' 13800138000 ' }, '13800138000'],
      [{ id: 'u1', account: ' me@example.com ', phone: '  ' }, 'me@example.com'],
    ])('shows "未读取到登录账号" until the contact of %j is stored', async (user, contact) => {
      cloud.on('GET /api/auth/me', () => jsonAnswer(200, { user, starBalance: 1 }));
      render(<MenuHarness />);
      expect(screen.getByText('未读取到登录账号')).toBeTruthy();
      fireEvent.click(screen.getByText('sync contact'));
      await settle();
      expect(screen.getByText(contact)).toBeTruthy();
      expect(stored()?.contact).toBe(contact);
    });

    it('logs a failed sync as a runtime warning and keeps the profile', async () => {
      cloud.on('GET /api/auth/me', () => jsonAnswer(500, { error: 'down' }));
      render(<MenuHarness />);
      fireEvent.click(screen.getByText('sync contact'));
      await settle();
      expect(screen.getByText('未读取到登录账号')).toBeTruthy();
      expect(listAppLogs().map(({ level, category, message }) => [level, category, message])).toContainEqual([
        'warn',
        'runtime',
        CONTACT_SYNC_WARNING,
      ]);
    });
  });

  it.each([
    [
      true,
      [
        '保存完整工程文件夹',
        '打开完整工程文件夹',
        '保存兼容小型 .zelk',
        '打开 .zelk',
        '选择目录',
        '打开',
        '选择目录',
        '打开',
      ],
    ],
    [false, ['下载完整 .zelk', '打开 .zelk']],
  ])('shows the save settings of a desktop (%s) with their actions', (desktop, buttons) => {
    const calls: string[] = [];
    const spy = (name: string) => () => void calls.push(name);
    render(
      <MenuHarness
        supportsPortableProjectFolder={desktop}
        onExportPortableProjectFolder={spy('exportFolder')}
        onImportPortableProjectFolder={spy('importFolder')}
        onExportProject={spy('export')}
        onImportProject={spy('import')}
        onReselectSavePath={spy('savePath')}
        onOpenSaveFolder={spy('openSave')}
        onReselectExportPath={spy('exportPath')}
        onOpenExportFolder={spy('openExport')}
      />,
    );
    const toggle = screen.getByRole('button', { name: /保存设置/ });
    expect(toggle.textContent).toContain(desktop ? '硬盘、SSD、U盘与网络磁盘' : '浏览器自动保存与便携备份');
    fireEvent.click(toggle);
    const section = toggle.nextElementSibling as HTMLElement;
    expect(section.textContent).toContain(desktop ? '完整便携工程文件夹' : '跨设备云同步正在分阶段建设');
    const found = [...section.querySelectorAll('button')];
    expect(found.map((button) => button.textContent)).toEqual(buttons);
    found.forEach((button) => fireEvent.click(button));
    expect(calls).toEqual(
      desktop
        ? ['exportFolder', 'importFolder', 'export', 'import', 'savePath', 'openSave', 'exportPath', 'openExport']
        : ['export', 'import'],
    );
    if (desktop) expect(screen.getByTitle('/data/work').textContent).toBe('/data/work');
  });

  it('calls the row callbacks and names the lock row after the lock state', () => {
    const calls: string[] = [];
    const rows = {
      onOpenAccount: '账户与安全',
      onOpenProjectLock: '修改当前项目密码',
      onOpenSettings: '界面设置',
      onOpenShortcuts: '使用教程',
      onOpenLogs: '运行日志',
      onAbout: '关于',
      onLogout: '退出登录',
    };
    const callbacks = Object.fromEntries(Object.keys(rows).map((name) => [name, () => void calls.push(name)]));
    const outside = vi.fn();
    render(
      <div onClick={outside} onPointerDown={outside}>
        <MenuHarness currentProjectLockEnabled {...callbacks} />
      </div>,
    );
    for (const label of Object.values(rows)) fireEvent.click(screen.getByRole('button', { name: label }));
    expect(calls).toEqual(Object.keys(rows));
    fireEvent.pointerDown(screen.getByTestId(TEST_IDS.zelkMenu));
    expect(outside).not.toHaveBeenCalled();
    cleanup();
    render(<MenuHarness currentProjectLockEnabled={false} />);
    expect(screen.getByRole('button', { name: '当前项目加锁' })).toBeTruthy();
  });

  it('closes the menu before it signals the account shell', () => {
    const order: string[] = [];
    const record = (event: Event) => void order.push(event.type);
    window.addEventListener('zelk:open-account-panel', record);
    window.addEventListener('zelk:logout-account', record);
    const entries = accountMenuEntries(() => void order.push('close'));
    entries.onOpenAccount();
    entries.onLogout();
    window.removeEventListener('zelk:open-account-panel', record);
    window.removeEventListener('zelk:logout-account', record);
    expect(order).toEqual(['close', 'zelk:open-account-panel', 'close', 'zelk:logout-account']);
  });

  it.each([
    [['/abs/base', '/chosen'], '/abs/base'],
    [['', '/chosen'], '/chosen'],
    [[null, null], '应用本地持久化存储'],
  ])('labels the storage path %j as %s', ([base, save], label) => {
    expect(storagePathLabel(base, save)).toBe(label);
  });

  it.each([
    ['/exports', '/exports'],
    [null, '默认导出位置'],
  ])('labels the export path %j as %s', (path, label) => {
    expect(exportPathLabel(path)).toBe(label);
  });
});
