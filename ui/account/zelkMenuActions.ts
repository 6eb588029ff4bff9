// The account menu's entries that the account shell handles; every entry closes the menu first.
import { dispatchWindowEvent, WINDOW_EVENTS } from '../foundation/events';

/** Wraps a row's action so the menu is closed before it runs. */
export const closingMenuFirst =
  (closeMenu: () => void, action: () => void): (() => void) =>
  () => {
    closeMenu();
    action();
  };

/** "账户与安全" and "退出登录": signals to the account shell, which owns the panel and the session. */
export function accountMenuEntries(closeMenu: () => void) {
  return {
    onOpenAccount: closingMenuFirst(closeMenu, () => dispatchWindowEvent(WINDOW_EVENTS.openAccountPanel)),
    onLogout: closingMenuFirst(closeMenu, () => dispatchWindowEvent(WINDOW_EVENTS.logoutAccount)),
  };
}
