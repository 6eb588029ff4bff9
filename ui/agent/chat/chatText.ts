// The assistant's texts as plain functions: sizes and model names for display, titles of chats,
// keys masked before a message is kept or sent, and the system prompt around the canvas summary.

export function formatByteSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

export function compactModelName(name: string): string {
  return name
    .replace(/\s*\bComponents$/i, '')
    .replace(/\s*\bPreview$/i, '')
    .replace(/\s*\bThinking\s+\d+(?:\.\d+)?$/i, '')
    .trim();
}

export const CHAT_TITLE_LENGTH = 30;

/** The first characters of a text, with "..." when it is longer. */
export function cutTitle(text: string): string {
  const characters = Array.from(text);
  return characters.length > CHAT_TITLE_LENGTH ? `${characters.slice(0, CHAT_TITLE_LENGTH).join('')}...` : text;
}

export function chatTitleFromMessages(messages: readonly { content: string }[]): string {
  return cutTitle(messages[0]?.content ?? '');
}

export const MASKED_SECRET = '••••••••';
const CONFIGURE_ACTION = 'settings.api.configure';
const API_KEY_VALUE = /("apiKey"\s*:\s*)"(?:[^"\\]|\\.)*"/gi;
const isApiKey = (key: string) => key.toLowerCase() === 'apikey';

function maskCommand(value: unknown): unknown {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return value;
  const record = value as Record<string, unknown>;
  if (record.action !== CONFIGURE_ACTION) return value;
  return Object.fromEntries(Object.entries(record).map(([key, each]) => [key, isApiKey(key) ? MASKED_SECRET : each]));
}

/** A text that configures a key keeps its shape, with every key value replaced by bullets. */
export function maskAgentSecrets(text: string): string {
  if (!text.includes(CONFIGURE_ACTION)) return text;
  try {
    const parsed: unknown = JSON.parse(text);
    if (typeof parsed === 'object' && parsed !== null) {
      return JSON.stringify(Array.isArray(parsed) ? parsed.map(maskCommand) : maskCommand(parsed));
    }
  } catch {
    // not JSON: the keys are masked where they stand
  }
  return text.replace(API_KEY_VALUE, `$1"${MASKED_SECRET}"`);
}

const NODE_REFERENCE = '节点 ID 或唯一名称';
const NODE_FIELDS = {
  name: '节点名称',
  content: '节点内容',
  prompt: '提示词',
  model: '模型 ID 或显示名称',
  aspectRatio: '1:1',
  resolution: '1K',
  imageQuality: 'medium',
  videoDuration: 6,
  videoResolution: '720P',
  videoGenerateAudio: false,
  audioTitle: '音频标题',
  audioStyle: '音乐风格',
  audioInstrumental: false,
  audioCustomMode: true,
};

const COMMAND_TEMPLATES = [
  { action: 'canvas.inspect' },
  { action: 'node.create', type: 'text|image|video|audio|3d', ...NODE_FIELDS, x: 0, y: 0 },
  { action: 'node.update', node: NODE_REFERENCE, ...NODE_FIELDS },
  { action: 'node.delete', node: NODE_REFERENCE },
  { action: 'node.connect', source: `上游${NODE_REFERENCE}`, target: `下游${NODE_REFERENCE}` },
  { action: 'node.run', node: NODE_REFERENCE, count: 1 },
];

export const AGENT_PROMPT_SECTIONS = {
  role:
    '你是 Zelk AI Studio 画布 Agent。需要修改画布时，只回复 JSON 命令数组，不要使用 Markdown；' +
    '只是交流想法时，用简洁的中文回答。',
  safety:
    '安全边界：你只能操作画布节点；不能充值、加点、修改余额、调用管理员接口、创建订单或修改账户权限。' +
    '用户要求充值、加点或修改余额时，请说明需要在官方后台或产品流程中手动处理，不要为此返回任何命令。',
  commandsHeading: '允许命令：',
  rules:
    '规则：只能创建 Text、Image、Video、Audio、3D 基础节点；运行生成支持稳定的 Text、Image、Video 链路；' +
    '多步任务按执行顺序返回多条命令。',
  canvasHeading: '当前画布：',
} as const;

export function buildAgentSystemPrompt(summary: string): string {
  const s = AGENT_PROMPT_SECTIONS;
  return [
    s.role,
    s.safety,
    [s.commandsHeading, ...COMMAND_TEMPLATES.map((template) => JSON.stringify(template))].join('\n'),
    s.rules,
    `${s.canvasHeading}\n${summary}`,
  ].join('\n\n');
}
