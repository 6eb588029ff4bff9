// The round button at the canvas's bottom right that opens the assistant.
import { Bot } from 'lucide-react';
import { zoomedStyle } from '../../chrome/chromeLayout';
import { TEST_IDS } from '../../foundation/testIds';
import { Z_INDEX } from '../../foundation/zIndex';

export const AGENT_BUTTON_SIZE = 56;
export const AGENT_BUTTON_INSET = 24;

export interface AgentToggleButtonProps {
  isLight: boolean;
  /** The chrome's base zoom and the interface's assistant-button size. */
  zoomBase: number;
  buttonSize: number;
  label: string;
  onClick(): void;
}

export function agentButtonZoom(zoomBase: number, buttonSize: number): number {
  return zoomBase * (0.618 + 0.382 * 0.5) * (buttonSize / AGENT_BUTTON_SIZE);
}

export function AgentToggleButton({ isLight, zoomBase, buttonSize, label, onClick }: AgentToggleButtonProps) {
  return (
    <button
      type="button"
      data-testid={TEST_IDS.agentToggleButton}
      title={label}
      aria-label={label}
      onClick={onClick}
      className={`absolute flex items-center justify-center rounded-full shadow-lg ${
        isLight ? 'bg-white text-neutral-900' : 'bg-neutral-800 text-white'
      }`}
      style={{
        right: AGENT_BUTTON_INSET,
        bottom: AGENT_BUTTON_INSET,
        width: AGENT_BUTTON_SIZE,
        height: AGENT_BUTTON_SIZE,
        zIndex: Z_INDEX.agentToggleButton,
        ...zoomedStyle(agentButtonZoom(zoomBase, buttonSize), 'bottom right'),
      }}
    >
      <Bot size={26} />
    </button>
  );
}
