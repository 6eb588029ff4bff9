// The one gate between a chat message and the canvas: a text is a batch of commands to run,
// conversation for the model, or refused whole with the text to show.
import {
  AGENT_BATCH_LIMITS,
  AGENT_BATCH_MESSAGES,
  AgentCommandError,
  checkAgentBatchLimits,
  commandCandidate,
  parseCommandElements,
  validateAgentCommand,
  type ValidatedAgentCommand,
} from './commands';

/** Who wrote the text: the user typed it, or a model answered it. */
export type AgentTextOrigin = 'user' | 'model';

export type AgentCommandPlan =
  | { kind: 'commands'; commands: ValidatedAgentCommand[] }
  | { kind: 'conversation' }
  | { kind: 'refused'; reason: string };

const CONVERSATION: AgentCommandPlan = Object.freeze({ kind: 'conversation' });

function utf8Length(text: string): number {
  // every UTF-16 unit is at least one byte, so only texts near the limit are encoded
  if (text.length * 3 <= AGENT_BATCH_LIMITS.maxTextBytes) return text.length;
  return new TextEncoder().encode(text).length;
}

const namesAnAction = (element: unknown) =>
  typeof element === 'object' && element !== null && !Array.isArray(element) && Object.hasOwn(element, 'action');

export function planAgentCommandText(text: string, origin: AgentTextOrigin): AgentCommandPlan {
  const candidate = commandCandidate(text);
  if (!candidate.startsWith('{') && !candidate.startsWith('[')) return CONVERSATION;
  if (utf8Length(text) > AGENT_BATCH_LIMITS.maxTextBytes)
    return { kind: 'refused', reason: AGENT_BATCH_MESSAGES.textTooLarge };

  const elements = parseCommandElements(text);
  if (!elements) return CONVERSATION;
  if (elements.length > AGENT_BATCH_LIMITS.maxCommands) {
    return { kind: 'refused', reason: AGENT_BATCH_MESSAGES.tooManyCommands(elements.length) };
  }
  let commands: ValidatedAgentCommand[];
  try {
    commands = elements.map(validateAgentCommand);
  } catch (error) {
    // a typed text that is not a clean batch goes to the model; a model's broken batch says why
    if (origin === 'model' && error instanceof AgentCommandError && elements.some(namesAnAction)) {
      return { kind: 'refused', reason: error.message };
    }
    return CONVERSATION;
  }
  const refusal = checkAgentBatchLimits(commands);
  return refusal ? { kind: 'refused', reason: refusal } : { kind: 'commands', commands };
}
