// The bar's top row: the reference strip at the left, the per-type switches at the right.
import { TEST_IDS } from '../../foundation/testIds';
import {
  ArrowLeftRight,
  AudioLines,
  Braces,
  BookmarkPlus,
  Globe,
  Languages,
  Loader2,
  Maximize2,
  Minimize2,
  Plus,
} from 'lucide-react';
import { useRef, type ReactNode, type Ref, type WheelEvent } from 'react';
import { useLanguage } from '../../foundation/language';
import type { PromptPreset } from '../nodeCardProps';
import type { UpstreamReference } from '../promptSegments';
import { ReferenceThumbnail, type ReferenceThumbnailProps } from '../ReferenceThumbnail';
import type { BarControls } from '../settings-row/barControls';
import { BarPopover, DROPDOWN_TRIGGER } from './BarPopover';
import { POPOVER_SIZES } from './placePopover';
import { barFeatures, multiReferenceOrder, musicSwitches, TOP_ROW_TEXTS } from './topRowRules';

export interface PromptBarTopRowProps {
  controls: BarControls;
  currentProjectId: string;
  upstream: readonly UpstreamReference[];
  usedReferenceIds: ReadonlySet<string>;
  getRuntimePreviewUrl: (content: string) => string | undefined;
  onHoverPreview: ReferenceThumbnailProps['onHoverPreview'];
  onInsertReference: (nodeId: string) => void;
  onRemoveReference: (nodeId: string) => void;
  /** Focuses the editor and opens its reference menu. */
  onOpenReferenceMenu: () => void;
  showToast: (message: string) => void;
  translating: boolean;
  translationModelName: string | undefined;
  onTranslate: () => void;
  promptPresets: readonly PromptPreset[];
  onAppendPreset: (content: string) => void;
  onOpenPresetManager: (rect: { x: number; y: number; width: number; height: number }) => void;
  isInspectorOpen: boolean;
  onToggleInspector: () => void;
  isExpanded: boolean;
  onToggleExpanded: () => void;
  onOpenAudioWorkbench: () => void;
}

/** The reference strip never grows past this; it scrolls sideways instead. */
const STRIP_MAX_WIDTH = 440;
const SWITCH_SIZE = 28;

function scrollStrip(event: WheelEvent<HTMLDivElement>) {
  event.stopPropagation();
  const strip = event.currentTarget;
  if (strip.scrollWidth <= strip.clientWidth) return;
  strip.scrollLeft += Math.abs(event.deltaX) > Math.abs(event.deltaY) ? event.deltaX : event.deltaY;
}

function Switch({
  label,
  title,
  testId,
  active = false,
  disabled = false,
  isLight,
  onPress,
  children,
  buttonRef,
  trigger = false,
}: {
  label: string;
  title: string;
  testId?: string;
  active?: boolean;
  disabled?: boolean;
  isLight: boolean;
  onPress: () => void;
  children: ReactNode;
  buttonRef?: Ref<HTMLButtonElement>;
  trigger?: boolean;
}) {
  const tone = active
    ? isLight
      ? 'bg-neutral-900 text-white'
      : 'bg-white text-neutral-900'
    : isLight
      ? 'hover:bg-black/5'
      : 'hover:bg-white/10';
  return (
    <button
      ref={buttonRef}
      type="button"
      {...(trigger ? DROPDOWN_TRIGGER : {})}
      aria-label={label}
      title={title}
      aria-pressed={active}
      data-testid={testId}
      disabled={disabled}
      className={`flex shrink-0 items-center justify-center gap-0.5 rounded-lg px-1 text-[11px] whitespace-nowrap disabled:opacity-60 ${tone}`}
      style={{ minWidth: SWITCH_SIZE, height: SWITCH_SIZE }}
      onClick={(event) => {
        event.stopPropagation();
        onPress();
      }}
    >
      {children}
    </button>
  );
}

function FrameSlot({
  which,
  reference,
  thumbnail,
  showToast,
}: {
  which: 'first' | 'last';
  reference: UpstreamReference | undefined;
  thumbnail: (reference: UpstreamReference) => ReactNode;
  showToast: (message: string) => void;
}) {
  const texts = which === 'first' ? TOP_ROW_TEXTS.firstFrame : TOP_ROW_TEXTS.lastFrame;
  return (
    <div
      data-testid={which === 'first' ? TEST_IDS.videoFirstFrameSlot : TEST_IDS.videoLastFrameSlot}
      data-reference-node-id={reference?.id ?? ''}
      title={texts.title}
      className="shrink-0"
    >
      {reference ? (
        thumbnail(reference)
      ) : (
        <button
          type="button"
          aria-label={texts.add}
          title={texts.add}
          className="flex h-7 w-7 items-center justify-center rounded-lg border border-dashed border-current/40"
          onClick={(event) => {
            event.stopPropagation();
            showToast(texts.missing);
          }}
        >
          <Plus size={12} />
        </button>
      )}
    </div>
  );
}

export function PromptBarTopRow(props: PromptBarTopRowProps) {
  const { controls, upstream } = props;
  const { node, type, plan, isLight, update, dropdowns } = controls;
  const features = barFeatures(type, plan.options, node);
  const presetButton = useRef<HTMLButtonElement>(null);
  const presetsOpen = dropdowns.open?.name === 'preset' ? dropdowns.open : null;
  const byId = new Map(upstream.map((reference) => [reference.id, reference]));

  const thumbnail = (reference: UpstreamReference) => (
    <ReferenceThumbnail
      key={reference.id}
      refNode={reference}
      currentProjectId={props.currentProjectId}
      runtimePreviewUrl={props.getRuntimePreviewUrl(reference.content)}
      isLight={isLight}
      compact
      selected={props.usedReferenceIds.has(reference.id)}
      borderRadius={controls.sizes.chipBorderRadius}
      onInsertTag={() => props.onInsertReference(reference.id)}
      onRemove={() => props.onRemoveReference(reference.id)}
      onHoverPreview={props.onHoverPreview}
    />
  );

  const firstId = plan.frames.firstFrameNodeId;
  const lastId = plan.frames.lastFrameNodeId;
  const music = features.music;
  return (
    <div data-testid={TEST_IDS.canvasNodeReferenceStrip} className="flex items-center gap-2">
      <div
        className="reference-strip-scroll flex min-w-0 flex-1 items-center gap-1.5 overflow-x-auto [scrollbar-width:none]"
        style={{ maxWidth: STRIP_MAX_WIDTH }}
        onWheel={scrollStrip}
        onPointerDown={(event) => event.stopPropagation()}
        onTouchStart={(event) => event.stopPropagation()}
        onTouchMove={(event) => event.stopPropagation()}
      >
        {features.transformSourceLabel !== undefined && (
          <span
            data-testid={TEST_IDS.canvasAudioTransformSource}
            title={`使用上游当前选中的第 ${features.transformSourceLabel} 首歌曲`}
            className="shrink-0 rounded-lg border border-current/20 px-2 py-1 text-[11px]"
          >
            {`上游歌曲 · 第${features.transformSourceLabel}首`}
          </span>
        )}
        {features.frameSlots && (
          <>
            <FrameSlot
              which="first"
              reference={firstId ? byId.get(firstId) : undefined}
              thumbnail={thumbnail}
              showToast={props.showToast}
            />
            <button
              type="button"
              data-testid={TEST_IDS.videoFrameSwap}
              aria-label={TOP_ROW_TEXTS.swapFrames}
              title={TOP_ROW_TEXTS.swapFrames}
              disabled={!firstId || !lastId}
              className="flex h-7 w-7 shrink-0 items-center justify-center rounded-lg disabled:opacity-40"
              onClick={(event) => {
                event.stopPropagation();
                if (firstId && lastId) update({ videoFirstFrameNodeId: lastId, videoLastFrameNodeId: firstId });
              }}
            >
              <ArrowLeftRight size={13} />
            </button>
            <FrameSlot
              which="last"
              reference={lastId ? byId.get(lastId) : undefined}
              thumbnail={thumbnail}
              showToast={props.showToast}
            />
          </>
        )}
        {!features.frameSlots && features.transformSourceLabel === undefined && (
          <>
            {type === 'video' ? (
              <div data-testid={TEST_IDS.videoMultiReferenceStrip} className="flex shrink-0 gap-1.5">
                {multiReferenceOrder(upstream).map(thumbnail)}
              </div>
            ) : (
              upstream.map(thumbnail)
            )}
            <button
              type="button"
              data-testid={TEST_IDS.canvasNodeAddReference}
              aria-label={TOP_ROW_TEXTS.addReference}
              title={upstream.length > 0 ? TOP_ROW_TEXTS.addReference : TOP_ROW_TEXTS.addReferenceHint}
              className="flex h-7 w-7 shrink-0 items-center justify-center rounded-lg border border-dashed border-current/40"
              onClick={(event) => {
                event.stopPropagation();
                if (upstream.length === 0) props.showToast(TOP_ROW_TEXTS.connectFirst);
                else props.onOpenReferenceMenu();
              }}
            >
              <Plus size={12} />
            </button>
          </>
        )}
        {music && !features.transformSource && (
          <input
            type="text"
            data-testid={TEST_IDS.canvasAudioTitleInput}
            aria-label="歌曲标题"
            placeholder="标题"
            value={node.audioTitle ?? ''}
            className="w-24 shrink-0 rounded-md border border-current/20 bg-transparent px-1.5 py-1 text-[11px] outline-none"
            onChange={(event) => update({ audioTitle: event.target.value })}
          />
        )}
      </div>
      <div className="flex shrink-0 items-center gap-0.5">
        {music &&
          !features.transformSource &&
          musicSwitches(plan.options.customLyrics, plan.options.instrumental).map((entry) => (
            <Switch
              key={entry.testId}
              testId={entry.testId}
              label={entry.label}
              title={entry.title}
              active={entry.on}
              isLight={isLight}
              onPress={() => update(entry.patch)}
            >
              {entry.text}
            </Switch>
          ))}
        {type === 'audio' && !features.transformSource && (
          <Switch
            testId={TEST_IDS.canvasAudioWorkbench}
            label="打开音频工作台"
            title="音频工作台：参数说明、AI 助手、音色克隆与提交 JSON"
            isLight={isLight}
            onPress={() => {
              dropdowns.closeEditorDropdowns();
              props.onOpenAudioWorkbench();
            }}
          >
            <AudioLines size={14} />
          </Switch>
        )}
        {type === 'text' && (
          <Switch
            testId={TEST_IDS.canvasTextWebSearch}
            label={node.textWebSearchEnabled ? '关闭联网搜索' : '开启联网搜索'}
            title={
              node.textWebSearchEnabled
                ? '联网搜索已开启；当前模型或线路不支持时会在节点附近报错'
                : '开启联网搜索（需要当前模型和线路支持 web_search）'
            }
            active={!!node.textWebSearchEnabled}
            isLight={isLight}
            onPress={() => update({ textWebSearchEnabled: !node.textWebSearchEnabled })}
          >
            <Globe size={13} />
            联网
          </Switch>
        )}
        {features.translate && (
          <Switch
            testId={TEST_IDS.canvasPromptTranslate}
            label="中英互译提示词"
            title={
              props.translationModelName
                ? `中英互译提示词；调用 ${props.translationModelName}，按该模型实际用量计费；引用素材保持不变`
                : '中英互译提示词；请先启用一个文字模型'
            }
            disabled={props.translating}
            isLight={isLight}
            onPress={props.onTranslate}
          >
            {props.translating ? <Loader2 size={13} className="animate-spin" /> : <Languages size={14} />}
          </Switch>
        )}
        {features.presets && (
          <Switch
            testId={TEST_IDS.canvasNodePreset}
            label="预设"
            title="预设"
            trigger
            buttonRef={presetButton}
            active={!!presetsOpen}
            isLight={isLight}
            onPress={() => {
              if (presetButton.current) dropdowns.toggleDropdown('preset', presetButton.current, POPOVER_SIZES.presets);
            }}
          >
            <BookmarkPlus size={14} />
          </Switch>
        )}
        {features.requestJson && (
          <Switch
            testId={TEST_IDS.canvasNodeFullPrompt}
            label={props.isInspectorOpen ? '隐藏提交 JSON' : '查看提交 JSON'}
            title={props.isInspectorOpen ? '隐藏提交 JSON' : '查看提交 JSON'}
            active={props.isInspectorOpen}
            isLight={isLight}
            onPress={() => {
              dropdowns.closeEditorDropdowns();
              props.onToggleInspector();
            }}
          >
            <Braces size={14} />
          </Switch>
        )}
        {!features.transformSource && (
          <Switch
            testId={TEST_IDS.canvasNodePromptExpand}
            label={props.isExpanded ? '收起提示词输入框' : '展开提示词输入框'}
            title={props.isExpanded ? '收起提示词输入框' : '展开提示词输入框'}
            active={props.isExpanded}
            isLight={isLight}
            onPress={props.onToggleExpanded}
          >
            {props.isExpanded ? <Minimize2 size={13} /> : <Maximize2 size={13} />}
          </Switch>
        )}
      </div>
      {presetsOpen && (
        <BarPopover
          placement={presetsOpen.placement}
          isLight={isLight}
          testId={TEST_IDS.canvasNodePresetPopover}
          label="预设"
        >
          <PresetEntries props={props} />
        </BarPopover>
      )}
    </div>
  );
}

function PresetEntries({ props }: { props: PromptBarTopRowProps }) {
  const { controls } = props;
  const { t } = useLanguage();
  return (
    <div className="flex flex-col gap-0.5">
      {props.promptPresets.map((preset, index) => {
        const name = typeof preset.name === 'string' ? preset.name : '';
        const content = typeof preset.content === 'string' ? preset.content : '';
        return (
          <button
            key={`${index}-${name}`}
            type="button"
            className="flex flex-col rounded-lg px-2 py-1.5 text-left"
            onClick={(event) => {
              event.stopPropagation();
              props.onAppendPreset(content);
              controls.dropdowns.closeEditorDropdowns();
            }}
          >
            <span className="text-[12px] font-medium">{name}</span>
            <span className="truncate text-[11px] opacity-75">{content}</span>
          </button>
        );
      })}
      <div className="my-1 h-px bg-current opacity-10" />
      <button
        type="button"
        className="rounded-lg px-2 py-1.5 text-left text-[12px]"
        onClick={(event) => {
          event.stopPropagation();
          const box = event.currentTarget.getBoundingClientRect();
          controls.dropdowns.closeEditorDropdowns();
          props.onOpenPresetManager({ x: box.left, y: box.top, width: box.width, height: box.height });
        }}
      >
        {t('presetManage')}
      </button>
    </div>
  );
}
