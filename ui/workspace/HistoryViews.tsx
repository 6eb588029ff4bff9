// The generation history's views as the chrome draws them: the rail popup and the browser in the
// library frame.
import type { CSSProperties } from 'react';
import { createPortal } from 'react-dom';
import { placeRailPopup, RAIL_POPUP_SCROLL_STYLE } from '../chrome/chromeLayout';
import type { ChromeState } from '../chrome/useChromeState';
import type { CanvasWorkspaceApi } from './state/useCanvasWorkspace';
import { Z_INDEX } from '../foundation/zIndex';
import { resolveNodeContent } from '../media/mediaReferences';
import { BrowserModal } from '../libraries/assets/BrowserModal';
import { HistoryBrowser } from '../libraries/history/HistoryBrowser';
import { HistoryPopup } from '../libraries/history/HistoryPopup';

export interface HistoryViewsProps {
  workspace: CanvasWorkspaceApi;
  chrome: ChromeState;
}

export function HistoryViews({ workspace, chrome }: HistoryViewsProps) {
  const { ui, store, historyViews, previews, library, drops } = workspace;
  const isLight = workspace.stage.view.canvasTheme === 'light';
  const placement = chrome.isHistoryDrawerOpen
    ? placeRailPopup('history', chrome.anchors.history, {
        preferences: ui.uiPreferences,
        sizes: ui.uiSizes,
        accountButton: chrome.anchors.zelkMenu,
        view: { width: window.innerWidth, height: window.innerHeight },
      })
    : null;
  const shared = {
    isLight,
    historyBrowserType: historyViews.historyBrowserType,
    setHistoryBrowserType: historyViews.setHistoryBrowserType,
    groupedHistoryItems: historyViews.groupedHistoryItems,
    currentProjectId: store.currentProjectId,
    getRuntimeMediaPreviewUrl: previews.getRuntimeMediaPreviewUrl,
    resolveNodeContent,
    applyHistoryItemToCanvas: drops.applyHistoryItemToCanvas,
    revealHistoryItem: drops.revealHistoryItem,
  };
  return (
    <>
      {placement &&
        createPortal(
          <HistoryPopup
            {...shared}
            popupRef={chrome.refs.historyPopup}
            shellStyle={{ ...placement.shellStyle, zIndex: Z_INDEX.railPopup }}
            contentStyle={placement.contentStyle}
            scrollAreaStyle={RAIL_POPUP_SCROLL_STYLE as CSSProperties}
            onOpenBrowser={() => library.setBrowserView('history')}
            onClose={chrome.closeFloatingPopups}
          />,
          document.body,
        )}
      {library.browserView === 'history' && (
        <BrowserModal isLight={isLight} onClose={library.closeLibraryViews}>
          <HistoryBrowser {...shared} {...historyViews.counts} onClose={library.closeLibraryViews} />
        </BrowserModal>
      )}
    </>
  );
}
