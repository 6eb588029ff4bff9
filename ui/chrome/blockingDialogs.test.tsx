import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { AccountPanel } from '../account/AccountPanel';
import type { AccountSessionControls } from '../account/useAccountSession';
import { isBlockingDialogOpen } from '../foundation/blockingDialog';
import { useDismissOnEscape } from '../foundation/useDismissOnEscape';
import { ExitConfirmDialog } from '../projects/guards/ExitConfirmDialog';
import { areShortcutsBlocked } from '../workspace/shortcuts/shortcutGate';
import { PROJECT_LOCK_TEXTS, ProjectLockDialog, ProjectUnlockDialog } from './ProjectLockDialogs';

const noop = () => undefined;

function unlockDialog(mode: 'initial' | 'switch', onUnlock = noop) {
  return (
    <ProjectUnlockDialog
      isLight={false}
      projectName="P"
      passwordDraft="pw"
      setPasswordDraft={noop}
      mode={mode}
      onCancel={noop}
      onUnlock={onUnlock}
    />
  );
}

/** A page with a rail button and a popup that Escape closes, behind whatever `dialog` is. */
function Page({ dialog, onPopupEscape }: { dialog: React.ReactNode; onPopupEscape(): void }) {
  useDismissOnEscape(onPopupEscape);
  const [shown, setShown] = useState(true);
  return (
    <>
      <nav>
        <button type="button">rail</button>
      </nav>
      <button type="button" onClick={() => setShown(false)}>
        close dialog
      </button>
      {shown && dialog}
    </>
  );
}

const pressTab = (shift = false) =>
  fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Tab', shiftKey: shift });

describe('a blocking dialog', () => {
  it.each([
    ['the unlock prompt without cancel', unlockDialog('initial')],
    ['the unlock prompt with cancel', unlockDialog('switch')],
    [
      'the lock dialog',
      <ProjectLockDialog
        key="lock"
        isLight={false}
        passwordDraft=""
        setPasswordDraft={noop}
        isLocked
        onClose={noop}
        onRemovePassword={noop}
        onSavePassword={noop}
      />,
    ],
    [
      'the exit confirmation',
      <ExitConfirmDialog
        key="exit"
        isOpen
        isLight={false}
        savePath="/home/u/zelk"
        hasSaveFolder
        error={null}
        title="保存"
        savePathLabel="保存路径"
        saveAndCloseLabel="保存并关闭"
        cancelLabel="取消"
        onConfigurePath={noop}
        onSaveAndClose={noop}
        onCancel={noop}
      />,
    ],
  ])('%s: the page behind is inert, Tab cycles inside, canvas keys wait', (_name, dialog) => {
    const popupEscape = vi.fn();
    // the popup is open first, then the dialog comes up above it
    const { rerender, unmount } = render(<Page dialog={null} onPopupEscape={popupEscape} />);
    rerender(<Page dialog={dialog} onPopupEscape={popupEscape} />);
    const box = screen.getByRole('dialog');
    const rail = screen.getByText('rail');
    expect(rail.closest('[inert]')).not.toBeNull();
    expect(box.closest('[inert]')).toBeNull();
    expect(box.contains(document.activeElement)).toBe(true);

    const controls = [...box.querySelectorAll<HTMLElement>('input, button:not([disabled])')];
    controls.at(-1)!.focus();
    pressTab();
    expect(document.activeElement).toBe(controls[0]);
    pressTab(true);
    expect(document.activeElement).toBe(controls.at(-1));
    // focus pushed out by anything else comes back on the next Tab
    (document.activeElement as HTMLElement).blur();
    pressTab();
    expect(box.contains(document.activeElement)).toBe(true);

    // Ctrl+J, Space and the popup's Escape behind the dialog do nothing
    expect(isBlockingDialogOpen()).toBe(true);
    expect(areShortcutsBlocked(document, document.body, false)).toBe(true);
    fireEvent.keyDown(document.body, { key: 'Escape' });
    if (!box.isConnected) return unmount();
    expect(popupEscape).not.toHaveBeenCalled();
    unmount();
    expect(isBlockingDialogOpen()).toBe(false);
  });

  it('gives the page and the focus back when it closes', () => {
    const { rerender } = render(<Page dialog={null} onPopupEscape={noop} />);
    const rail = screen.getByText('rail');
    rail.focus();
    rerender(<Page dialog={unlockDialog('initial')} onPopupEscape={noop} />);
    expect(document.activeElement).not.toBe(rail);
    rerender(<Page dialog={null} onPopupEscape={noop} />);
    expect(document.querySelector('[inert]')).toBeNull();
    expect(document.activeElement).toBe(rail);
    expect(areShortcutsBlocked(document, document.body, false)).toBe(false);
  });

  it('keeps the toast readable above it', () => {
    render(
      <>
        <div role="status">密码不正确</div>
        {unlockDialog('initial')}
      </>,
    );
    expect(screen.getByRole('status').closest('[inert]')).toBeNull();
  });
});

describe('Enter in the password forms submits them', () => {
  // implicit submission (Enter in a field) is the form's requestSubmit: a field outside a form, or
  // a form without a submit button, has none
  const submitFrom = (field: HTMLElement) => {
    const form = (field as HTMLInputElement).form;
    expect(form).not.toBeNull();
    act(() => form!.requestSubmit());
  };

  it.each([
    ['initial', PROJECT_LOCK_TEXTS.unlockTitle],
    ['switch', PROJECT_LOCK_TEXTS.unlockTitle],
  ] as const)('the unlock prompt (%s)', (mode, label) => {
    const onUnlock = vi.fn();
    render(unlockDialog(mode, onUnlock));
    submitFrom(screen.getByLabelText(label, { selector: 'input' }));
    expect(onUnlock).toHaveBeenCalledTimes(1);
    // the cancel button is no submit button: Enter never cancels
    expect(screen.getByRole('button', { name: PROJECT_LOCK_TEXTS.unlock })).toHaveProperty('type', 'submit');
  });

  it('the lock dialog saves the password, never removes it', () => {
    const onSavePassword = vi.fn();
    const onRemovePassword = vi.fn();
    render(
      <ProjectLockDialog
        isLight
        passwordDraft="secret"
        setPasswordDraft={noop}
        isLocked
        onClose={noop}
        onRemovePassword={onRemovePassword}
        onSavePassword={onSavePassword}
      />,
    );
    submitFrom(screen.getByLabelText(PROJECT_LOCK_TEXTS.lockTitle, { selector: 'input' }));
    expect(onSavePassword).toHaveBeenCalledTimes(1);
    expect(onRemovePassword).not.toHaveBeenCalled();
  });

  it('the password change submits once, and not while a change runs', () => {
    const submitPasswordChange = vi.fn(async () => undefined);
    const controls = (isChangingPassword: boolean) =>
      ({
        state: {
          session: { user: { account: 'a@example.com' } },
          currentPassword: 'old-pass',
          newPassword: 'new-pass',
          confirmNewPassword: 'new-pass',
          error: '',
          isChangingPassword,
          starTransactions: [],
          isLoadingStarTransactions: false,
          starTransactionError: '',
        },
        actions: {
          setField: noop,
          submitPasswordChange,
          signOut: noop,
          closeAccountPanel: noop,
          loadStarTransactions: noop,
        },
      }) as unknown as Pick<AccountSessionControls, 'state' | 'actions'>;
    const { rerender } = render(<AccountPanel {...controls(false)} />);
    submitFrom(screen.getByPlaceholderText('新密码（至少 6 位）'));
    expect(submitPasswordChange).toHaveBeenCalledTimes(1);
    rerender(<AccountPanel {...controls(true)} />);
    submitFrom(screen.getByPlaceholderText('新密码（至少 6 位）'));
    expect(submitPasswordChange).toHaveBeenCalledTimes(1);
  });
});
