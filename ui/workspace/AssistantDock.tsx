// The assistant as the workspace draws it: the docked panel while it is open, else the button.
import { Suspense, useCallback, useMemo } from 'react';
import type { CanvasWorkspaceApi } from './state/useCanvasWorkspace';
import { chromeZoomBase } from '../chrome/chromeLayout';
import { AgentToggleButton } from '../agent/chat/AgentToggleButton';
import { LazyCopilotSidebar } from '../agent/chat/copilotSidebarLoader';

export function AssistantDock({ workspace, isLight }: { workspace: CanvasWorkspaceApi; isLight: boolean }) {
  const { t, chat, ui, visibleModels } = workspace;
  const { isAssistantOpen, setAssistantOpen, startAssistantResize } = workspace.editing.shortcuts;
  const chatModels = useMemo(() => visibleModels.filter((model) => model.category === 'llm'), [visibleModels]);
  const close = useCallback(() => setAssistantOpen(false), [setAssistantOpen]);
  if (isAssistantOpen) {
    return (
      <Suspense fallback={null}>
        <LazyCopilotSidebar
          chat={chat}
          isLight={isLight}
          t={t}
          width={ui.uiPreferences.right_sidebar_width}
          chatModels={chatModels}
          onResizeStart={startAssistantResize}
          onClose={close}
        />
      </Suspense>
    );
  }
  return (
    <AgentToggleButton
      isLight={isLight}
      zoomBase={chromeZoomBase(ui.uiSizes)}
      buttonSize={ui.uiPreferences.copilot_btn_size}
      label={t('openCloseAgent')}
      onClick={() => setAssistantOpen(true)}
    />
  );
}
