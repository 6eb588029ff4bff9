import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CanvasWorkspace } from '../workspace/CanvasWorkspace';
import { createManualClock, setClock } from '../foundation/clock';
import { LanguageProvider } from '../foundation/language';
import { resetPreferencesKeyForTests } from '../foundation/preferences';
import { TEST_IDS } from '../foundation/testIds';
import { flushAsync } from '../projects/fakeStorageShell';
import { resetStorageLocationForTests } from '../projects/storageLocation';
import { ChangelogModal, ShortcutModal } from './help/HelpDialogs';
import { InterfaceSettingsPanel } from './InterfaceSettingsPanel';
import { LOGO_BUTTON_TEST_ID } from './LogoGestureButton';
import { ProjectLockDialog, ProjectUnlockDialog } from './ProjectLockDialogs';
import { PROJECT_ROW_TEST_ID, ProjectSidebar } from './ProjectSidebar';
import { RAIL_ACCOUNT_TEST_ID, TOOLBAR_RAIL_TEST_ID } from './ToolbarRail';
import { useUiPreferences } from './useUiPreferences';
import { uiPreferenceKey } from './uiPreferences';
import { PROJECT_NAME_INPUT_TEST_ID, PROJECT_NAME_TEST_ID, ProjectNameField } from './WorkspaceHeader';
import { createTranslator } from '../foundation/translate';

const t = createTranslator('zh');

beforeEach(() => {
  localStorage.clear();
  resetPreferencesKeyForTests();
  resetStorageLocationForTests();
  setClock(createManualClock(1_700_000_000_000));
});
afterEach(() => setClock(null));

async function renderRoot() {
  const view = render(
    <LanguageProvider>
      <CanvasWorkspace />
    </LanguageProvider>,
  );
  await act(() => flushAsync());
  return view;
}

/** A press and release of the logo, moved by (dx, dy) in between. */
function dragLogo(dx: number, dy: number) {
  const logo = screen.getByTestId(LOGO_BUTTON_TEST_ID);
  fireEvent.mouseDown(logo, { button: 0, clientX: 50, clientY: 50 });
  fireEvent.mouseMove(window, { clientX: 50 + dx / 2, clientY: 50 + dy / 2 });
  fireEvent.mouseMove(window, { clientX: 50 + dx, clientY: 50 + dy });
  fireEvent.mouseUp(window, { clientX: 50 + dx, clientY: 50 + dy });
}

// these render the whole root: slow on a busy machine
describe('the chrome around the canvas', { timeout: 20_000 }, () => {
  it('immersive mode leaves only the logo, drags do nothing there, and a tap brings the chrome back', async () => {
    await renderRoot();
    expect(screen.queryByTestId(TOOLBAR_RAIL_TEST_ID)).not.toBeNull();
    dragLogo(2, 1);
    expect(screen.queryByTestId(TOOLBAR_RAIL_TEST_ID)).toBeNull();
    expect(screen.queryByTestId(PROJECT_NAME_TEST_ID)).toBeNull();
    expect(screen.getByTestId(LOGO_BUTTON_TEST_ID)).not.toBeNull();
    dragLogo(0, 60);
    dragLogo(60, 0);
    expect(screen.queryByTestId('settings-sidebar')).toBeNull();
    expect(screen.queryByTestId('project-sidebar')).toBeNull();
    expect(screen.queryByTestId(TOOLBAR_RAIL_TEST_ID)).toBeNull();
    dragLogo(0, 0);
    expect(screen.queryByTestId(TOOLBAR_RAIL_TEST_ID)).not.toBeNull();
  });

  it('opens the projects sideways and the settings downwards, one closing the other', async () => {
    await renderRoot();
    dragLogo(40, 0);
    expect(screen.queryByTestId('project-sidebar')).not.toBeNull();
    dragLogo(0, 40);
    expect(screen.queryByTestId('project-sidebar')).toBeNull();
    const sidebar = await screen.findByTestId('settings-sidebar');
    expect(within(sidebar).getByTestId(TEST_IDS.modelSettingsPanel)).not.toBeNull();
    fireEvent.click(screen.getByTestId('settings-sidebar-backdrop'));
    expect(screen.queryByTestId('settings-sidebar')).toBeNull();
  });

  it('closes a rail popup on a stage press, but a press on its own button leaves the toggle to the click', async () => {
    await renderRoot();
    const account = screen.getByTestId(RAIL_ACCOUNT_TEST_ID);
    fireEvent.click(account);
    expect(await screen.findByTestId(TEST_IDS.zelkMenu)).not.toBeNull();
    fireEvent.mouseDown(account);
    expect(screen.queryByTestId(TEST_IDS.zelkMenu)).not.toBeNull();
    fireEvent.click(account);
    expect(screen.queryByTestId(TEST_IDS.zelkMenu)).toBeNull();
    fireEvent.click(account);
    fireEvent.mouseDown(screen.getByTestId(TEST_IDS.canvasStage));
    expect(screen.queryByTestId(TEST_IDS.zelkMenu)).toBeNull();
  });

  it('adds a node from the rail panel at the view centre and closes the panel', async () => {
    await renderRoot();
    fireEvent.click(screen.getByTitle('添加节点'));
    await act(async () => {
      fireEvent.click(screen.getByTestId('add-node-text'));
      await flushAsync();
    });
    expect(screen.queryByTestId('add-node-text')).toBeNull();
    expect(screen.getAllByTestId(TEST_IDS.canvasNode)).toHaveLength(1);
  });
});

describe('project sidebar', () => {
  const actions = {
    selectProject: vi.fn(async () => undefined),
    renameProject: vi.fn(),
    deleteProject: vi.fn(async () => undefined),
    createProject: vi.fn(async () => undefined),
  };

  it('keeps the only project: its delete icon is inert and says why', () => {
    render(
      <ProjectSidebar
        isLight={false}
        width={300}
        t={t}
        projects={[{ id: 'a', name: 'untitled' }]}
        currentProjectId="a"
        actions={actions}
        onClose={() => undefined}
      />,
    );
    const row = screen.getByTestId(PROJECT_ROW_TEST_ID);
    expect(within(row).getByText('未命名项目')).not.toBeNull();
    expect(within(row).getByText('当前')).not.toBeNull();
    const remove = within(row).getByTitle('至少保留一个项目');
    fireEvent.click(remove);
    expect(within(row).queryByText('确认')).toBeNull();
    expect(actions.deleteProject).not.toHaveBeenCalled();
  });

  it('deletes another project only after the confirmation, and renames by double click', () => {
    render(
      <ProjectSidebar
        isLight
        width={300}
        t={t}
        projects={[
          { id: 'a', name: 'A' },
          { id: 'b', name: 'B' },
        ]}
        currentProjectId="a"
        actions={actions}
        onClose={() => undefined}
      />,
    );
    const row = screen.getAllByTestId(PROJECT_ROW_TEST_ID)[1];
    fireEvent.click(within(row).getByTitle('删除项目'));
    fireEvent.click(within(row).getByText('确认'));
    expect(actions.deleteProject).toHaveBeenCalledWith('b');
    fireEvent.doubleClick(within(row).getByText('B'));
    const field = within(row).getByRole('textbox');
    fireEvent.change(field, { target: { value: 'Trip' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    fireEvent.blur(field);
    expect(actions.renameProject).toHaveBeenCalledWith('b', 'Trip');
  });
});

describe('header project name', () => {
  it.each([
    ['Escape keeps the old name', 'Escape', null],
    ['Enter renames to the trimmed text', 'Enter', 'New name'],
  ])('%s', (_name, key, renamed) => {
    const onRename = vi.fn();
    render(<ProjectNameField displayName="Old" chromeZoom={0.286} isLight={false} onRename={onRename} />);
    fireEvent.click(screen.getByTestId(PROJECT_NAME_TEST_ID));
    const field = screen.getByTestId(PROJECT_NAME_INPUT_TEST_ID);
    fireEvent.change(field, { target: { value: '  New name ' } });
    fireEvent.keyDown(field, { key });
    fireEvent.blur(field);
    if (renamed === null) expect(onRename).not.toHaveBeenCalled();
    else expect(onRename).toHaveBeenCalledWith(renamed);
    expect(screen.getByTestId(PROJECT_NAME_TEST_ID).textContent).toBe('Old');
  });
});

function SettingsHarness() {
  const { uiPreferences, updateUiPreferences, resetUiPreferences } = useUiPreferences();
  return (
    <InterfaceSettingsPanel
      isLight={false}
      t={t}
      center={{ x: 400, y: 400 }}
      uiPreferences={uiPreferences}
      zoomBase={1}
      onChange={updateUiPreferences}
      onReset={resetUiPreferences}
      onClose={() => undefined}
      onDragStart={() => undefined}
    />
  );
}

describe('interface settings panel', () => {
  it('stores slider moves and resets all 27 values without touching any other key', () => {
    localStorage.setItem('zelk_ai_studio_projects', '[{"id":"p"}]');
    localStorage.setItem('zelk_ai_studio_cloud_token', 'kept');
    render(<SettingsHarness />);
    fireEvent.change(screen.getByLabelText('项目侧边栏 · 缩放'), { target: { value: '1.4' } });
    fireEvent.change(screen.getByLabelText('设置面板 · 缩放'), { target: { value: '0.7' } });
    expect(localStorage.getItem(uiPreferenceKey('left_sidebar_width'))).toBe('420');
    expect(localStorage.getItem(uiPreferenceKey('settings_sidebar_width'))).toBe('294');
    expect(screen.getByText('0.70x')).not.toBeNull();
    const outside = vi.fn();
    document.addEventListener('click', outside);
    fireEvent.click(screen.getByText('重置默认'));
    document.removeEventListener('click', outside);
    expect(outside).not.toHaveBeenCalled();
    expect(localStorage.getItem(uiPreferenceKey('left_sidebar_width'))).toBe('300');
    expect(localStorage.getItem(uiPreferenceKey('settings_sidebar_width'))).toBe('320');
    expect(screen.getByText('0.76x')).not.toBeNull();
    expect(localStorage.getItem('zelk_ai_studio_projects')).toBe('[{"id":"p"}]');
    expect(localStorage.getItem('zelk_ai_studio_cloud_token')).toBe('kept');
  });
});

function ReopenableShortcuts({ isDesktop }: { isDesktop: boolean }) {
  const [open, setOpen] = useState(true);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        open
      </button>
      <ShortcutModal isOpen={open} onClose={() => setOpen(false)} canvasTheme="dark" isDesktop={isDesktop} />
    </>
  );
}

describe('help dialogs', () => {
  it('starts on the save tab every time it opens', () => {
    render(
      <LanguageProvider>
        <ReopenableShortcuts isDesktop={false} />
      </LanguageProvider>,
    );
    fireEvent.click(screen.getByRole('tab', { name: '快捷键' }));
    expect(screen.getByText('以下是键盘与手势提示，用于说明真实按键，不是可点击控件。')).not.toBeNull();
    expect(screen.getAllByText('Ctrl').length).toBeGreaterThan(0);
    fireEvent.click(screen.getByLabelText('close'));
    expect(screen.queryByRole('dialog')).toBeNull();
    fireEvent.click(screen.getByText('open'));
    expect(screen.getByRole('tab', { name: '保存工程' }).getAttribute('aria-selected')).toBe('true');
  });

  it.each([
    [true, '把整个创作现场装进行李箱', '.zelkproject'],
    [false, '给浏览器里的画布系上安全带', '下载完整 .zelk'],
  ])('the desktop guide (%s) tells its own story', (isDesktop, title, mention) => {
    render(
      <LanguageProvider>
        <ReopenableShortcuts isDesktop={isDesktop} />
      </LanguageProvider>,
    );
    const dialog = screen.getByRole('dialog');
    expect(within(dialog).getByText(title)).not.toBeNull();
    expect(dialog.textContent).toContain(mention);
    expect(dialog.style.width).toBe('620px');
  });

  it('heads the changelog with the running version and closes from its backdrop', () => {
    const onClose = vi.fn();
    render(
      <LanguageProvider>
        <ChangelogModal isOpen onClose={onClose} canvasTheme="light" modalWidth={456} appVersion="v2.9.2" />
      </LanguageProvider>,
    );
    expect(screen.getByText('v2.9.2 更新内容')).not.toBeNull();
    expect(screen.getByText('v2.6 更新内容')).not.toBeNull();
    const dialog = screen.getByRole('dialog');
    expect(dialog.style.width).toBe('456px');
    fireEvent.click(dialog);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(dialog.parentElement!);
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe('lock dialogs', () => {
  it.each([
    [false, '输入项目密码', true],
    [true, '输入新密码以覆盖', false],
  ])('locked %s: placeholder %s, removal inert %s', (isLocked, placeholder, inert) => {
    const onRemovePassword = vi.fn();
    render(
      <ProjectLockDialog
        isLight={false}
        passwordDraft=""
        setPasswordDraft={() => undefined}
        isLocked={isLocked}
        onClose={() => undefined}
        onRemovePassword={onRemovePassword}
        onSavePassword={() => undefined}
      />,
    );
    expect(screen.getByPlaceholderText(placeholder)).not.toBeNull();
    fireEvent.click(screen.getByText('移除密码'));
    expect(onRemovePassword).toHaveBeenCalledTimes(inert ? 0 : 1);
  });

  it.each([
    ['switch', true],
    ['initial', false],
  ] as const)('the unlock prompt in mode %s offers cancel: %s', (mode, cancellable) => {
    render(
      <ProjectUnlockDialog
        isLight
        projectName="Trip"
        passwordDraft=""
        setPasswordDraft={() => undefined}
        mode={mode}
        onCancel={() => undefined}
        onUnlock={() => undefined}
      />,
    );
    expect(screen.getByText('项目“Trip”已加锁，请输入密码继续。')).not.toBeNull();
    expect(screen.queryByText('取消') !== null).toBe(cancellable);
  });
});
