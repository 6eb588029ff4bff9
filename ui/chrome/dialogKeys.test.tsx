import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { CanvasWorkspace } from '../workspace/CanvasWorkspace';
import { createManualClock, setClock } from '../foundation/clock';
import { LanguageProvider } from '../foundation/language';
import { resetPreferencesKeyForTests } from '../foundation/preferences';
import { TEST_IDS } from '../foundation/testIds';
import { createTranslator } from '../foundation/translate';
import { flushAsync } from '../projects/fakeStorageShell';
import { resetStorageLocationForTests } from '../projects/storageLocation';
import { ShortcutModal } from './help/HelpDialogs';
import { INTERFACE_SETTINGS_TEST_ID, InterfaceSettingsPanel } from './InterfaceSettingsPanel';
import { ProjectLockDialog, ProjectUnlockDialog } from './ProjectLockDialogs';
import { RAIL_ACCOUNT_TEST_ID } from './ToolbarRail';
import { defaultUiPreferences } from './uiPreferences';

const t = createTranslator('zh');
const SHORTCUT_NOTE = '以下是键盘与手势提示，用于说明真实按键，不是可点击控件。';

beforeEach(() => {
  localStorage.clear();
  resetPreferencesKeyForTests();
  resetStorageLocationForTests();
  setClock(createManualClock(1_700_000_000_000));
});
afterEach(() => setClock(null));

const pressEscape = () => fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' });

async function renderRoot() {
  render(
    <LanguageProvider>
      <CanvasWorkspace />
    </LanguageProvider>,
  );
  await act(() => flushAsync());
}

// The account menu and the dialogs behind it load when first opened.
async function openAccountRow(label: string) {
  fireEvent.click(screen.getByTestId(RAIL_ACCOUNT_TEST_ID));
  fireEvent.click(await screen.findByText(label));
  await act(() => flushAsync());
}

describe('dialogs in the workspace', { timeout: 20_000 }, () => {
  it('opens the interface settings over a backdrop, closes the add-node panel, and Escape closes it', async () => {
    await renderRoot();
    fireEvent.click(screen.getByTitle('添加节点'));
    expect(screen.queryByTestId('add-node-text')).not.toBeNull();
    await openAccountRow('界面设置');
    expect(await screen.findByTestId(INTERFACE_SETTINGS_TEST_ID)).not.toBeNull();
    expect(screen.queryByTestId('add-node-text')).toBeNull();
    expect(screen.queryByTestId(TEST_IDS.zelkMenu)).toBeNull();
    const backdrop = screen.getByTestId(`${INTERFACE_SETTINGS_TEST_ID}-backdrop`);
    // the rail lies under the backdrop: a press there reaches the backdrop, which closes the panel
    fireEvent.mouseDown(backdrop);
    expect(screen.queryByTestId(INTERFACE_SETTINGS_TEST_ID)).toBeNull();
    await openAccountRow('界面设置');
    await screen.findByTestId(INTERFACE_SETTINGS_TEST_ID);
    pressEscape();
    expect(screen.queryByTestId(INTERFACE_SETTINGS_TEST_ID)).toBeNull();
  });

  it.each([
    ['the bottom bar shortcut button', () => fireEvent.click(screen.getByTitle('快捷键')), 'shortcuts'],
    ['the account menu tutorial row', async () => openAccountRow('使用教程'), 'save'],
  ] as const)('%s opens the shortcut dialog on its %s tab, and Escape closes it', async (_name, open, tab) => {
    await renderRoot();
    await open();
    await act(() => flushAsync());
    const selected = await screen.findByRole('tab', { selected: true });
    expect(selected.textContent).toBe(tab === 'shortcuts' ? '快捷键' : '保存工程');
    expect(screen.queryByText(SHORTCUT_NOTE) !== null).toBe(tab === 'shortcuts');
    pressEscape();
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

function StackedDialogs() {
  const [lockOpen, setLockOpen] = useState(true);
  const [helpOpen, setHelpOpen] = useState(true);
  return (
    <LanguageProvider>
      {lockOpen && (
        <ProjectLockDialog
          isLight={false}
          passwordDraft=""
          setPasswordDraft={() => undefined}
          isLocked={false}
          onClose={() => setLockOpen(false)}
          onRemovePassword={() => undefined}
          onSavePassword={() => undefined}
        />
      )}
      <ShortcutModal isOpen={helpOpen} onClose={() => setHelpOpen(false)} canvasTheme="dark" />
    </LanguageProvider>
  );
}

describe('Escape on dialogs', () => {
  it('closes only the dialog opened last, then the one under it', () => {
    render(<StackedDialogs />);
    expect(screen.getAllByRole('dialog')).toHaveLength(2);
    pressEscape();
    expect(screen.queryByRole('tablist')).toBeNull();
    expect(screen.getByRole('dialog', { name: '当前项目加锁' })).not.toBeNull();
    // typed into the password field: the key still closes its dialog
    pressEscape();
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('leaves the unlock prompt, which only its buttons answer', () => {
    render(
      <ProjectUnlockDialog
        isLight
        projectName="Trip"
        passwordDraft=""
        setPasswordDraft={() => undefined}
        mode="switch"
        onCancel={() => {
          throw new Error('Escape must not cancel the unlock prompt');
        }}
        onUnlock={() => undefined}
      />,
    );
    pressEscape();
    expect(screen.getByRole('dialog', { name: '解锁项目' })).not.toBeNull();
  });
});

describe('interface settings values', () => {
  it.each([
    // zoom base, toolbar button, logo, bottom bar, assistant button
    [1, '35px', '38px', '0.9', '57px'],
    [0.75, '26px', '29px', '0.7', '42px'],
  ])('at zoom base %s they show what the chrome draws', (zoomBase, toolbar, logo, bottom, agent) => {
    render(
      <InterfaceSettingsPanel
        isLight={false}
        t={t}
        center={{ x: 400, y: 400 }}
        uiPreferences={defaultUiPreferences()}
        zoomBase={zoomBase}
        onChange={() => undefined}
        onReset={() => undefined}
        onClose={() => undefined}
        onDragStart={() => undefined}
      />,
    );
    const shown = (label: string) => screen.getByLabelText(label).closest('label')!.textContent;
    expect(shown('工具栏 · 按钮尺寸')).toContain(toolbar);
    expect(shown('Logo · 尺寸')).toContain(logo);
    expect(shown('底部工具栏 · 缩放')).toContain(bottom);
    expect(shown('Copilot · 按钮尺寸')).toContain(agent);
    // the slider itself still holds the stored value
    expect((screen.getByLabelText('工具栏 · 按钮尺寸') as HTMLInputElement).value).toBe('56');
  });
});
