// The audio node's workbench: a dialog that writes the prompt from templates or a text model,
// runs music follow-ups, clones a voice, marks what the audio is for, explains the model and shows
// the request. It changes the node only through the card's callbacks.
import {
  AudioLines,
  BookOpen,
  Check,
  Copy,
  Info,
  LoaderCircle,
  Music,
  Sparkles,
  Upload,
  User,
  X,
  type LucideIcon,
} from 'lucide-react';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { isBehindBlockingDialog, useBlockingDialog } from '../../foundation/blockingDialog';
import { audioWorkbenchHints, musicPromptTemplates } from '../../ai/capabilities/audio';
import { clock, DELAYS } from '../../foundation/clock';
import { DATA_ATTRIBUTES, TEST_IDS } from '../../foundation/testIds';
import { Z_INDEX } from '../../foundation/zIndex';
import type { AudioWorkbenchProps } from '../../node-card/audio/useAudioCard';
import { resolveSunoSource } from '../../node-card/audio/tracks';
import {
  canRunFollowUp,
  cloneButtonLabel,
  guideTexts,
  hasSourceTask,
  openingState,
  parseContinueAt,
  sampleLine,
  sectionsFor,
  sourceBadge,
  voiceIdInUse,
  type AssistantKind,
  type FollowUpAction,
  type WorkbenchSection,
} from './workbenchRules';
import { useFollowUp, useTextAssistant, useVoiceClone } from './useWorkbenchRuns';

const SECTION_ICONS: Record<WorkbenchSection, LucideIcon> = {
  create: Sparkles,
  voice: User,
  reference: AudioLines,
  guide: BookOpen,
};

const MODE_LABEL = { music: '音乐生成', 'sound-design': '声音设计', speech: '语音合成' } as const;
const CREATE_TITLE = { music: '音乐创作方式', 'sound-design': '声音设计设置', speech: '语音合成设置' } as const;
const CREATE_LINE = {
  music: '先选场景建立方向，再用风格、歌词结构和排除项细化结果。',
  'sound-design': '直接描述环境、事件、材质、距离和时间变化，生成可用于视频的音效或氛围声。',
  speech: '先确定人物、情绪和说话场景，再选择音色与语速。',
} as const;
const ASSISTANT_TITLE = {
  music: 'AI 歌词与编曲描述助手',
  'sound-design': 'AI 声音描述助手',
  speech: 'AI 台词表演助手',
} as const;
const ASSISTANT_SUBTITLE = {
  music: '生成歌词或优化编曲描述',
  'sound-design': '将简短想法整理成可直接生成的声音描述',
  speech: '只优化要被朗读的台词，真实音色请到“声音与音色”中选择或克隆',
} as const;
const IDEA_PLACEHOLDER = {
  music: '例如：写一首关于雨夜重逢的流行歌，女声，克制但有高潮',
  'sound-design': '例如：幽深洞穴里滴水与远处低沉回声，持续 5 秒',
  speech: '例如：成熟可靠的品牌旁白，语速稍慢，带一点温度',
} as const;
const ASSISTANT_BUTTON = {
  music: '生成并写入编辑栏',
  'sound-design': '优化声音描述并写入',
  speech: '优化台词并写入',
} as const;
const FOLLOW_UPS: readonly { id: FollowUpAction; title: string; description: string }[] = [
  { id: 'extend', title: '续写', description: '从指定时间点继续创作' },
  { id: 'cover', title: '翻唱', description: '按当前风格重做歌曲' },
  { id: 'stems', title: '人声分轨', description: '提取 lead_vocal 轨道' },
];
const PURPOSES = [
  { value: 'asset', title: '普通素材', description: '用于试听、下载和项目管理' },
  { value: 'music-reference', title: '音乐参考', description: '用于描述节奏、风格或情绪' },
  { value: 'video-reference', title: '视频多参', description: '连接到支持音频参考的视频节点' },
] as const;
const NO_TEXT_MODEL = '未找到可用文字模型';
const SAMPLE_ACCEPT = '.mp3,.m4a,.wav,audio/mpeg,audio/mp4,audio/wav';

function parsesToValue(text: string): boolean {
  try {
    return JSON.parse(text) !== null;
  } catch {
    return false;
  }
}

function Tip({ children }: { children: ReactNode }) {
  return (
    <div className="flex gap-2 rounded-lg border border-current/10 p-2 text-[12px] opacity-80">
      <Info size={14} className="mt-0.5 shrink-0" />
      <span>{children}</span>
    </div>
  );
}

function Box({ title, children, extra }: { title: string; children: ReactNode; extra?: ReactNode }) {
  return (
    <div className="flex flex-col gap-2 rounded-xl border border-current/10 p-3">
      <div className="flex items-center justify-between text-[13px] font-medium">
        <span>{title}</span>
        {extra}
      </div>
      {children}
    </div>
  );
}

const Spinner = () => <LoaderCircle size={14} className="animate-spin" />;
const buttonClass = 'flex items-center justify-center gap-1 rounded-lg px-3 py-1.5 text-[12px] disabled:opacity-40';
const fieldClass = 'w-full rounded-lg border border-current/15 bg-transparent px-2 py-1.5 text-[12px] outline-none';

export function AudioNodeWorkbench(props: AudioWorkbenchProps) {
  const { open, node, capabilities, onClose, onUpdateNode } = props;
  const mode = capabilities.mode;
  const opening = openingState(node, mode);
  const [section, setSection] = useState<WorkbenchSection>(opening.section);
  const [assistantKind, setAssistantKind] = useState<AssistantKind>(opening.assistantKind);
  const [action, setAction] = useState<FollowUpAction>(opening.action);
  const openingKey = `${open}|${node.audioWorkbenchSection}|${node.audioCustomMode}|${node.audioTransformAction}|${mode}`;
  const [seenOpeningKey, setSeenOpeningKey] = useState(openingKey);
  if (seenOpeningKey !== openingKey) {
    setSeenOpeningKey(openingKey);
    setSection(opening.section);
    setAssistantKind(opening.assistantKind);
    setAction(opening.action);
  }

  const assistant = useTextAssistant(props, mode, assistantKind);
  const followUp = useFollowUp(props, action);
  const clone = useVoiceClone(props);
  const [copied, setCopied] = useState(false);
  const fileInput = useRef<HTMLInputElement>(null);

  const closeRef = useRef(onClose);
  useEffect(() => {
    closeRef.current = onClose;
  });
  const blockingRef = useRef<HTMLDivElement>(null);
  useBlockingDialog(blockingRef, open);
  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && !isBehindBlockingDialog(blockingRef.current)) closeRef.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [open]);
  useEffect(() => {
    if (!copied) return;
    const timer = clock().setTimeout(() => setCopied(false), DELAYS.audioWorkbenchCopied);
    return () => clock().clearTimeout(timer);
  }, [copied]);

  if (!open) return null;
  const isLight = props.isLight;
  const sections = sectionsFor(mode);
  const voiceInUse = voiceIdInUse(node, capabilities);
  const isSuno = /suno/i.test(props.modelId);
  const canClone = capabilities.voiceCloneProvider === 'minimax' || /minimax|speech-2/i.test(props.modelId);
  const offered = props.sunoAdvancedActions;
  const sourceReady = hasSourceTask(node);

  const chooseSection = (next: WorkbenchSection) => {
    setSection(next);
    onUpdateNode({ audioWorkbenchSection: next });
  };

  const copyRequest = () => {
    navigator.clipboard.writeText(props.requestPreview).then(
      () => setCopied(true),
      () => undefined,
    );
  };

  const previewIsJson = parsesToValue(props.requestPreview);

  const accent = isLight ? 'bg-black/5' : 'bg-white/10';
  const chosen = 'bg-blue-500 text-white';
  const guide = guideTexts(capabilities, voiceInUse);
  const badge = sourceBadge(resolveSunoSource(node));

  const createSection = (
    <div className="flex flex-col gap-3">
      <div>
        <h3 className="text-[15px] font-semibold">{CREATE_TITLE[mode]}</h3>
        <p className="text-[12px] opacity-70">{CREATE_LINE[mode]}</p>
      </div>
      {mode === 'music' && (
        <>
          <span className="text-[12px] opacity-70">场景模板</span>
          <div className="grid grid-cols-2 gap-2">
            {musicPromptTemplates.map((template) => (
              <button
                key={template.id}
                type="button"
                className={`flex flex-col items-start gap-1 rounded-xl p-3 text-left ${accent}`}
                onClick={() => {
                  props.onApplyPrompt(template.prompt);
                  onUpdateNode({ audioStyle: template.styles.join(', '), audioCustomMode: false });
                }}
              >
                <span className="text-[13px] font-medium">{template.label}</span>
                <span className="text-[11px] opacity-70">{template.prompt}</span>
              </button>
            ))}
          </div>
          <Tip>{audioWorkbenchHints.musicPrompt}</Tip>
          <div className="grid grid-cols-2 gap-2 text-[12px]">
            <div className={`rounded-xl p-3 ${accent}`}>
              <div className="font-medium">灵感创作</div>
              <div className="opacity-70">写主题与氛围，模型自动补全歌曲结构。适合小白和快速试稿。</div>
            </div>
            <div className={`rounded-xl p-3 ${accent}`}>
              <div className="font-medium">自定义歌词</div>
              <div className="opacity-70">使用 [Verse]、[Chorus]、[Bridge] 控制段落，适合精确创作。</div>
            </div>
          </div>
        </>
      )}
      {mode === 'sound-design' && (
        <>
          <Tip>建议按“场景 → 声音来源 → 材质与距离 → 强弱变化 → 时长”描述。声音设计不需要选择音色。</Tip>
          <Box title="示例">
            <span className="text-[12px]">
              雨夜街道，近处细密雨滴敲打金属雨棚，远处偶尔驶过汽车，5 秒内由弱到强，不要音乐和人声
            </span>
          </Box>
        </>
      )}
      {mode === 'speech' && (
        <>
          <Tip>{audioWorkbenchHints.voice}</Tip>
          <Box title="推荐描述顺序">
            <span className="text-[12px]">人物身份 → 年龄感 → 情绪 → 语速 → 停顿 → 使用场景</span>
          </Box>
        </>
      )}
      {mode === 'music' && isSuno && (
        <div
          data-testid={TEST_IDS.sunoAdvancedActions}
          className="flex flex-col gap-2 rounded-xl border border-current/10 p-3"
        >
          <div className="flex items-center justify-between">
            <span className="text-[13px] font-medium">Suno 高级处理</span>
            <span
              className="rounded-full px-2 py-0.5 text-[11px]"
              style={{
                background: badge.ready ? 'rgba(34,197,94,0.18)' : 'rgba(245,158,11,0.18)',
                color: badge.ready ? '#16a34a' : '#d97706',
              }}
            >
              {badge.text}
            </span>
          </div>
          <p className="text-[12px] opacity-70">
            基于当前节点最后一次 Suno
            任务执行续写、风格翻唱或人声分轨。每次都是新的真实异步任务，会按贞贞线路实际用量计费。
          </p>
          <div className="grid grid-cols-3 gap-2">
            {FOLLOW_UPS.map((entry) => {
              const available = offered.includes(entry.id);
              return (
                <button
                  key={entry.id}
                  type="button"
                  disabled={!available}
                  aria-pressed={action === entry.id}
                  className={`flex flex-col items-start rounded-lg p-2 text-left disabled:opacity-40 ${action === entry.id ? chosen : accent}`}
                  onClick={() => {
                    setAction(entry.id);
                    followUp.clear();
                  }}
                >
                  <span className="text-[13px] font-medium">{entry.title}</span>
                  <span className="text-[11px] opacity-80">
                    {entry.description}
                    {available ? '' : ' · 当前线路维护中'}
                  </span>
                </button>
              );
            })}
          </div>
          {action === 'extend' && (
            <label className="flex flex-col gap-1 text-[12px]">
              从第几秒继续（continue_at）
              <input
                type="number"
                min={1}
                step={1}
                className={fieldClass}
                defaultValue={followUp.continueAt}
                onChange={(event) => followUp.setContinueAt(parseContinueAt(event.currentTarget.value))}
              />
            </label>
          )}
          {(action === 'extend' || action === 'cover') && (
            <label className="flex flex-col gap-1 text-[12px]">
              {action === 'extend' ? '续写歌词或方向（可选）' : '翻唱歌词或方向（可选，风格读取当前“风格”设置）'}
              <textarea
                className={fieldClass}
                rows={3}
                placeholder="留空时使用当前节点提示词"
                value={followUp.text}
                onChange={(event) => followUp.setText(event.currentTarget.value)}
              />
            </label>
          )}
          {followUp.error && <span className="text-[12px] text-red-500">{followUp.error}</span>}
          {followUp.notice && <span className="text-[12px] text-green-600">{followUp.notice}</span>}
          <button
            type="button"
            className={`${buttonClass} ${chosen}`}
            disabled={!canRunFollowUp(node, action, offered, followUp.busy)}
            onClick={() => void followUp.run()}
          >
            {followUp.busy ? (
              <>
                <Spinner />
                任务提交中
              </>
            ) : (
              <>
                <Music size={14} />
                {`执行${FOLLOW_UPS.find((entry) => entry.id === action)!.title}`}
              </>
            )}
          </button>
          {!sourceReady && (
            <span className="text-[11px] opacity-70">
              先在当前节点完成一次 Suno 生成，获得真实 task_id 后即可操作。
            </span>
          )}
        </div>
      )}
      <div className="flex flex-col gap-2 rounded-xl border border-current/10 p-3">
        <div>
          <div className="text-[13px] font-medium">{ASSISTANT_TITLE[mode]}</div>
          <div className="text-[12px] opacity-70">{ASSISTANT_SUBTITLE[mode]}</div>
        </div>
        {mode === 'music' && (
          <div className="flex gap-1">
            {(
              [
                ['lyrics', '写歌词'],
                ['sound-design', '优化描述'],
              ] as const
            ).map(([kind, label]) => (
              <button
                key={kind}
                type="button"
                aria-pressed={assistantKind === kind}
                className={`${buttonClass} ${assistantKind === kind ? chosen : accent}`}
                onClick={() => setAssistantKind(kind)}
              >
                {label}
              </button>
            ))}
          </div>
        )}
        <label className="flex flex-col gap-1 text-[12px]">
          助手文字模型
          <select
            className={fieldClass}
            title={props.textAssistantModelName || NO_TEXT_MODEL}
            disabled={props.textAssistantModels.length === 0}
            value={props.selectedTextAssistantModelId}
            onChange={(event) => props.onSelectTextAssistantModel(event.currentTarget.value)}
          >
            {props.textAssistantModels.length === 0 ? (
              <option value="">{NO_TEXT_MODEL}</option>
            ) : (
              props.textAssistantModels.map((model) => (
                <option key={model.id} value={model.id}>
                  {model.name}
                </option>
              ))
            )}
          </select>
        </label>
        <textarea
          className={fieldClass}
          rows={3}
          placeholder={IDEA_PLACEHOLDER[mode]}
          value={assistant.idea}
          onChange={(event) => assistant.setIdea(event.currentTarget.value)}
        />
        {assistant.error && <span className="text-[12px] text-red-500">{assistant.error}</span>}
        <button
          type="button"
          className={`${buttonClass} ${chosen}`}
          disabled={assistant.busy}
          onClick={() => void assistant.run()}
        >
          {assistant.busy ? (
            <>
              <Spinner />
              正在生成草稿
            </>
          ) : (
            <>
              <Sparkles size={14} />
              {ASSISTANT_BUTTON[mode]}
            </>
          )}
        </button>
      </div>
    </div>
  );

  const voiceSection = (
    <div className="flex flex-col gap-3">
      <div>
        <h3 className="text-[15px] font-semibold">音色与克隆</h3>
        <p className="text-[12px] opacity-70">
          当前实际使用 voice_id：<span className="font-mono">{voiceInUse || '未选择'}</span>
        </p>
      </div>
      {canClone && (
        <>
          <Box title="MiniMax 已克隆音色">
            <span className="text-[12px] opacity-70">可粘贴 MiniMax 已创建的 voice_id 进行 TTS</span>
            <input
              className={fieldClass}
              placeholder="粘贴已克隆的 voice_id"
              value={node.audioCustomVoiceId ?? ''}
              onChange={(event) => onUpdateNode({ audioCustomVoiceId: event.currentTarget.value })}
            />
            <span className="flex items-center gap-1 text-[11px] text-amber-500">
              <Info size={12} />
              只有当前 TTS 线路能识别该 voice_id 时才会成功；失败不会自动换成系统音色。
            </span>
          </Box>
          <Box
            title="直接上传克隆"
            extra={
              <span
                className="rounded-full px-2 py-0.5 text-[11px]"
                style={
                  node.audioCloneStatus === 'ready'
                    ? { background: 'rgba(34,197,94,0.18)', color: '#16a34a' }
                    : { background: 'rgba(59,130,246,0.18)', color: '#2563eb' }
                }
              >
                {node.audioCloneStatus === 'ready' ? '已创建' : '可用'}
              </span>
            }
          >
            <div className="grid grid-cols-3 gap-2 text-[11px]">
              {['1. 上传 10 秒–5 分钟音频', '2. 创建 voice_id', '3. 首次 TTS 激活音色'].map((step) => (
                <div key={step} className={`rounded-lg p-2 ${accent}`}>
                  {step}
                </div>
              ))}
            </div>
            <input
              ref={fileInput}
              type="file"
              hidden
              accept={SAMPLE_ACCEPT}
              onChange={(event) => void clone.pickSample(event)}
            />
            <button
              type="button"
              className={`${buttonClass} ${accent}`}
              disabled={clone.busy}
              onClick={() => fileInput.current?.click()}
            >
              <Upload size={14} />
              {clone.sample?.file.name || node.audioCloneSampleName || '选择克隆样本'}
            </button>
            {sampleLine(node, clone.sample?.seconds) && (
              <span className="text-[12px] opacity-80">{sampleLine(node, clone.sample?.seconds)}</span>
            )}
            <div className="grid grid-cols-2 gap-2">
              <label className="flex flex-col gap-1 text-[12px]">
                voice_id
                <input
                  className={`${fieldClass} font-mono`}
                  value={clone.voiceId}
                  onChange={(event) => clone.setVoiceId(event.currentTarget.value)}
                />
              </label>
              <label className="flex flex-col gap-1 text-[12px]">
                试听文本
                <input
                  className={fieldClass}
                  value={clone.previewText}
                  onChange={(event) => clone.setPreviewText(event.currentTarget.value)}
                />
              </label>
            </div>
            <div className="flex flex-wrap items-center gap-3 text-[12px]">
              <label className="flex items-center gap-1">
                <input
                  type="checkbox"
                  checked={clone.noiseReduction}
                  onChange={(event) => clone.setNoiseReduction(event.currentTarget.checked)}
                />
                降噪
              </label>
              <label className="flex items-center gap-1">
                <input
                  type="checkbox"
                  checked={clone.volumeNormalization}
                  onChange={(event) => clone.setVolumeNormalization(event.currentTarget.checked)}
                />
                音量标准化
              </label>
              <span className="opacity-70">{props.voiceCloneBillingLabel}</span>
            </div>
            {node.audioCloneError && (
              <div role="alert" className="rounded-lg border border-red-500/40 p-2 text-[12px] text-red-500">
                {node.audioCloneError}
              </div>
            )}
            {node.audioClonePreviewUrl && <audio controls src={node.audioClonePreviewUrl} className="w-full" />}
            <button
              type="button"
              className={`${buttonClass} ${chosen}`}
              disabled={clone.busy || (!clone.sample && !node.audioCloneFileId)}
              onClick={() => void clone.run()}
            >
              {clone.busy && <Spinner />}
              {cloneButtonLabel(node, !!clone.sample, clone.busy)}
            </button>
            <Tip>{audioWorkbenchHints.clone}</Tip>
          </Box>
        </>
      )}
    </div>
  );

  const purpose = node.audioReferencePurpose ?? 'asset';
  const referenceSection = (
    <div className="flex flex-col gap-3">
      <div>
        <h3 className="text-[15px] font-semibold">参考音频与用途</h3>
        <p className="text-[12px] opacity-70">
          同一个音频节点既可保存素材，也可作为视频多参或声音设计参考。用途标签只描述意图，不会偷偷改变上游请求。
        </p>
      </div>
      <div className="grid grid-cols-3 gap-2">
        {PURPOSES.map((entry) => (
          <button
            key={entry.value}
            type="button"
            aria-pressed={purpose === entry.value}
            className={`flex flex-col items-start rounded-xl p-3 text-left ${purpose === entry.value ? chosen : accent}`}
            onClick={() => onUpdateNode({ audioReferencePurpose: entry.value })}
          >
            <span className="text-[13px] font-medium">{entry.title}</span>
            <span className="text-[11px] opacity-80">{entry.description}</span>
          </button>
        ))}
      </div>
      <Tip>{audioWorkbenchHints.reference}</Tip>
      <Box title="当前模型输入能力">
        <div className="flex justify-between text-[12px]">
          <span>文字提示词</span>
          <span className="flex items-center gap-1 text-green-600">
            <Check size={12} />
            支持
          </span>
        </div>
        <div className="flex justify-between text-[12px]">
          <span>上传音频作为本次生成参考</span>
          {capabilities.supportsReferenceAudio ? (
            <span className="text-green-600">支持</span>
          ) : (
            <span className="text-amber-500">当前线路未开放</span>
          )}
        </div>
        <div className="flex justify-between text-[12px]">
          <span>作为下游视频的参考音频</span>
          <span className="flex items-center gap-1 text-green-600">
            <Check size={12} />
            由视频模型决定
          </span>
        </div>
      </Box>
    </div>
  );

  const guideSection = (
    <div data-testid={TEST_IDS.audioModelGuide} className="flex flex-col gap-3">
      <div>
        <h3 className="text-[15px] font-semibold">{`${props.modelName} 使用教程`}</h3>
        <p className="text-[12px] opacity-70">
          当前节点已按模型能力显示可用参数。下面的步骤、输入写法和限制会随所选音频模型切换。
        </p>
      </div>
      <div className="grid grid-cols-3 gap-2">
        {guide.steps.map(([title, text]) => (
          <div key={title} className={`rounded-xl p-3 text-[12px] ${accent}`}>
            <div className="font-medium">{title}</div>
            <div className="opacity-70">{text}</div>
          </div>
        ))}
      </div>
      <Box title="功能与参数说明">
        {guide.table.map(([name, text]) => (
          <div key={name} className="grid text-[12px]" style={{ gridTemplateColumns: '120px 1fr' }}>
            <span className="font-medium">{name}</span>
            <span className="opacity-80">{text}</span>
          </div>
        ))}
      </Box>
      <Box title="常见问题与当前边界">
        <ul className="list-disc pl-4 text-[12px] opacity-80">
          {guide.notes.map((note) => (
            <li key={note}>{note}</li>
          ))}
        </ul>
      </Box>
    </div>
  );

  const shown = sections.some((entry) => entry.id === section) ? section : 'create';
  const body = { create: createSection, voice: voiceSection, reference: referenceSection, guide: guideSection }[shown];

  return (
    <div
      ref={blockingRef}
      data-testid={TEST_IDS.audioNodeWorkbench}
      {...{ [DATA_ATTRIBUTES.audioWorkbenchRoot]: 'true' }}
      className="fixed inset-0 flex items-center justify-center"
      style={{
        zIndex: Z_INDEX.audioWorkbench,
        background: 'rgba(0,0,0,0.55)',
        backdropFilter: 'blur(8px)',
        padding: 20,
      }}
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <section
        role="dialog"
        aria-modal="true"
        aria-label="音频工作台"
        className="flex flex-col overflow-hidden"
        style={{
          width: 'min(1480px, calc(100vw - 40px))',
          height: 'min(820px, calc(100vh - 40px))',
          borderRadius: 24,
          background: isLight ? '#fafafa' : '#1c1c1f',
          color: isLight ? '#222' : '#f2f2f3',
          border: `1px solid ${isLight ? 'rgba(0,0,0,0.1)' : 'rgba(255,255,255,0.1)'}`,
        }}
        onMouseDown={(event) => event.stopPropagation()}
        onClick={(event) => event.stopPropagation()}
        onWheel={(event) => event.stopPropagation()}
      >
        <header className="flex items-center justify-between border-b border-current/10 px-5 py-3">
          <div className="flex items-center gap-3">
            {mode === 'music' ? <Music size={20} /> : <AudioLines size={20} />}
            <div>
              <div className="text-[16px] font-semibold">音频工作台</div>
              <div className="text-[12px] opacity-70">{`${props.modelName} · ${MODE_LABEL[mode]}`}</div>
            </div>
          </div>
          <button type="button" aria-label="关闭音频工作台" className={`${buttonClass} ${accent}`} onClick={onClose}>
            <X size={16} />
          </button>
        </header>
        <div className="flex min-h-0 flex-1">
          <nav className="flex shrink-0 flex-col gap-1 border-r border-current/10 p-2" style={{ width: 148 }}>
            {sections.map((entry) => {
              const Icon = SECTION_ICONS[entry.id];
              return (
                <button
                  key={entry.id}
                  type="button"
                  aria-current={shown === entry.id ? 'page' : undefined}
                  className={`flex items-center gap-2 rounded-lg px-3 py-2 text-left text-[13px] ${shown === entry.id ? chosen : ''}`}
                  onClick={() => chooseSection(entry.id)}
                >
                  <Icon size={15} />
                  {entry.label}
                </button>
              );
            })}
          </nav>
          <main className="min-w-0 flex-1 overflow-y-auto p-5">{body}</main>
          <aside className="flex shrink-0 flex-col gap-2 border-l border-current/10 p-4" style={{ width: 330 }}>
            <div className="flex items-center justify-between">
              <span className="text-[13px] font-medium">最终提交 JSON</span>
              <button type="button" className={`${buttonClass} ${accent}`} onClick={copyRequest}>
                {copied ? <Check size={13} /> : <Copy size={13} />}
                {copied ? '已复制' : '复制'}
              </button>
            </div>
            <pre
              className="min-h-0 flex-1 overflow-auto rounded-lg p-2 font-mono text-[11px] break-all whitespace-pre-wrap"
              style={{ background: isLight ? 'rgba(0,0,0,0.04)' : 'rgba(255,255,255,0.05)' }}
            >
              {props.requestPreview}
            </pre>
            {previewIsJson && (
              <span className="text-[11px] opacity-70">此处与真实提交请求共用构建函数；不会显示 API Key。</span>
            )}
          </aside>
        </div>
      </section>
    </div>
  );
}
