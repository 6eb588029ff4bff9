// The right panel: the story, its analysis into segments, asset drafts and shots, the three
// choices, and the prompt section with its reference strip, model and "生成".
import { useState, type ReactNode } from 'react';
import { X } from 'lucide-react';
import type { ModelDefinition } from '../ai/catalog';
import { TEST_IDS } from '../foundation/testIds';
import { BoardPicture, type ResolvePictureUrl } from './BoardPicture';
import { currentImageModel } from './boardGeneration';
import { MIN_REFERENCE_CARDS } from './references';
import { REFERENCE_DRAG_TYPE } from './ReferencePanel';
import { STORY_CHOICES, type StoryChoiceKey } from './storyAnalysis';
import type { StoryState, useStoryPanel } from './useStoryPanel';
import { ownEntry } from '../foundation/ownEntry';
import type { StoryboardReferenceLayer, StoryMode } from '../canvas/records/storyboard';

const MODES: readonly [StoryMode, string][] = [
  ['novel', '小说'],
  ['script', '剧本'],
  ['copy', '文案'],
];
const KIND_LABELS = { character: '角色', scene: '场景', prop: '道具' } as const;

export interface StoryPanelProps {
  isLight: boolean;
  isVisible: boolean;
  story: StoryState;
  actions: ReturnType<typeof useStoryPanel>['actions'];
  models: readonly ModelDefinition[];
  promptReferences: readonly StoryboardReferenceLayer[];
  isGenerating: boolean;
  resolve: ResolvePictureUrl;
  onUploadStory(): void;
  onAttachReference(id: string): void;
  onDropReference(id: string): void;
  onGenerate(): void;
}

function PanelButton(props: { onClick(): void; title?: string; children: ReactNode; active?: boolean }) {
  return (
    <button
      type="button"
      title={props.title}
      onClick={props.onClick}
      className={`rounded-lg px-2 py-1 text-xs ${props.active ? 'bg-blue-500 text-white' : 'bg-black/5 hover:bg-black/10'}`}
    >
      {props.children}
    </button>
  );
}

export function StoryPanel(props: StoryPanelProps) {
  const { story, actions } = props;
  const [openChoice, setOpenChoice] = useState<StoryChoiceKey | null>(null);
  const selected = story.storySegments.find((segment) => segment.id === story.selectedSegmentId) ?? null;
  const imageModels = props.models.filter((model) => model.category === 'image');
  const current = currentImageModel(props.models, story.generationModelId);
  const cells = Math.max(MIN_REFERENCE_CARDS, props.promptReferences.length);
  const hasLists = story.storySegments.length + story.extractedAssets.length + story.storyboardRows.length > 0;
  return (
    <aside
      data-testid={TEST_IDS.storyboardStoryPanel}
      className={`absolute top-10 right-0 bottom-10 flex w-[304px] flex-col gap-2 overflow-y-auto rounded-l-2xl p-3 text-sm shadow-xl transition-transform duration-300 ${props.isLight ? 'bg-white/95' : 'bg-neutral-900/95'} ${props.isVisible ? '' : 'pointer-events-none translate-x-full'}`}
      onPointerDown={(event) => event.stopPropagation()}
      onWheel={(event) => event.stopPropagation()}
    >
      <div className="flex items-center justify-between">
        <span className="font-medium">剧情</span>
        <PanelButton title="上传 txt / Word" onClick={props.onUploadStory}>
          上传
        </PanelButton>
      </div>
      <div className="flex gap-1">
        {MODES.map(([mode, label]) => (
          <PanelButton key={mode} active={story.storyMode === mode} onClick={() => actions.setStoryMode(mode)}>
            {label}模式
          </PanelButton>
        ))}
      </div>
      <textarea
        value={story.storyText}
        placeholder="上传或编辑剧情文本..."
        onChange={(event) => actions.setStoryText(event.target.value)}
        className="h-[104px] shrink-0 resize-none rounded-lg border border-current/20 bg-transparent p-2 text-xs"
      />
      <div className="flex gap-1">
        <PanelButton onClick={actions.splitStorySegments}>分析分集</PanelButton>
        <PanelButton onClick={actions.extractStoryAssets}>提取资产</PanelButton>
        <PanelButton onClick={actions.generateShotList}>生成分镜</PanelButton>
      </div>
      {hasLists && (
        <div className="max-h-72 shrink-0 space-y-2 overflow-y-auto text-xs">
          {story.storySegments.map((segment) => (
            <button
              key={segment.id}
              type="button"
              onClick={() => actions.selectSegment(segment.id)}
              className={`flex w-full justify-between rounded px-2 py-1 text-left ${segment.id === selected?.id ? 'bg-blue-500/20' : 'bg-black/5'}`}
            >
              <span className="truncate">{segment.title}</span>
              <span>{segment.durationSec}s</span>
            </button>
          ))}
          {selected && (
            <textarea
              key={selected.id}
              value={selected.content}
              onChange={(event) => actions.updateSegmentContent(selected.id, event.target.value)}
              className="h-20 w-full resize-none rounded border border-current/20 bg-transparent p-1"
            />
          )}
          {story.extractedAssets.map((asset) => (
            <div
              key={asset.id}
              title={asset.prompt}
              className={`flex items-center justify-between rounded px-2 py-1 ${asset.selected ? 'bg-blue-500/20' : 'bg-black/5'}`}
            >
              <button type="button" className="flex-1 text-left" onClick={() => actions.selectStoryAsset(asset.id)}>
                {asset.name} · {ownEntry(KIND_LABELS, asset.type) ?? asset.type}
              </button>
              <button
                type="button"
                className="rounded bg-black/10 px-1.5"
                onClick={() => actions.sendAssetPrompt(asset)}
              >
                发送
              </button>
            </div>
          ))}
          {story.storyboardRows.length > 0 && <div className="font-medium">影视分镜表</div>}
          {story.storyboardRows.map((row) => (
            <button
              key={row.id}
              type="button"
              title="发送该镜头到提示词框"
              onClick={() => actions.sendShotPrompt(row)}
              className="block w-full rounded bg-black/5 px-2 py-1 text-left"
            >
              <div className="flex justify-between">
                <span>镜头 {row.shotNo}</span>
                <span>{row.time}</span>
              </div>
              <div className="line-clamp-2">{row.content}</div>
              <div className="truncate opacity-60">{row.cameraAndLighting}</div>
            </button>
          ))}
        </div>
      )}
      <div className="flex gap-1">
        {(Object.keys(STORY_CHOICES) as StoryChoiceKey[]).map((key) => {
          const { label, options } = STORY_CHOICES[key];
          return (
            <div key={key} className="relative min-w-0 flex-1">
              <button
                type="button"
                title={`${label}：${story.choices[key]}`}
                onClick={() => setOpenChoice((open) => (open === key ? null : key))}
                className="w-full truncate rounded-lg bg-black/5 px-2 py-1 text-xs"
              >
                {story.choices[key]}
              </button>
              {openChoice === key && (
                <div className="absolute right-0 bottom-full z-10 mb-1 w-60 rounded-lg bg-white p-1 text-xs text-neutral-800 shadow-xl">
                  {options.map((option) => (
                    <button
                      key={option}
                      type="button"
                      onClick={() => {
                        setOpenChoice(null);
                        void actions.setStoryChoice(key, option);
                      }}
                      className="block w-full rounded px-2 py-1 text-left hover:bg-black/5"
                    >
                      {option}
                    </button>
                  ))}
                </div>
              )}
            </div>
          );
        })}
      </div>
      <div className="font-medium">提示词</div>
      <div
        data-testid={TEST_IDS.storyboardPromptStrip}
        className="flex flex-wrap gap-1"
        onDragOver={(event) => event.preventDefault()}
        onDrop={(event) => {
          event.preventDefault();
          event.stopPropagation();
          const id = event.dataTransfer.getData(REFERENCE_DRAG_TYPE);
          if (id) props.onAttachReference(id);
        }}
      >
        {Array.from({ length: cells }, (_, index) => {
          const layer = props.promptReferences[index];
          return layer ? (
            <div key={layer.id} title={layer.name} className="relative h-10 w-10 overflow-hidden rounded bg-black/10">
              <BoardPicture reference={layer.dataUrl} resolve={props.resolve} className="h-full w-full object-cover" />
              <button
                type="button"
                aria-label={`移除 ${layer.name}`}
                onClick={() => props.onDropReference(layer.id)}
                className="absolute top-0 right-0 bg-black/60 px-0.5 text-[9px] leading-none text-white"
              >
                <X size={10} aria-hidden />
              </button>
            </div>
          ) : (
            <div
              key={`empty-${index}`}
              title="引用图卡槽"
              className="h-10 w-10 rounded border border-dashed border-current/30"
            />
          );
        })}
      </div>
      <textarea
        data-testid={TEST_IDS.storyboardGenerationPrompt}
        value={story.generationPrompt}
        placeholder="写生成提示词..."
        onChange={(event) => actions.setGenerationPrompt(event.target.value)}
        className="min-h-24 flex-1 resize-none rounded-lg border border-current/20 bg-transparent p-2 text-xs"
      />
      <div className="flex gap-2">
        <select
          aria-label="图像模型"
          value={current.id}
          onChange={(event) => actions.setGenerationModelId(event.target.value)}
          className="min-w-0 flex-1 rounded-lg border border-current/20 bg-transparent px-2 py-1 text-xs"
        >
          {(imageModels.length > 0 ? imageModels : [current]).map((model) => (
            <option key={model.id} value={model.id}>
              {model.name}
            </option>
          ))}
        </select>
        <button
          type="button"
          data-testid={TEST_IDS.storyboardGenerate}
          title="生成到当前画板第一层"
          disabled={props.isGenerating}
          onClick={props.onGenerate}
          className="flex items-center gap-1 rounded-lg bg-blue-500 px-3 py-1 text-xs text-white disabled:opacity-60"
        >
          {props.isGenerating && (
            <span className="h-3 w-3 animate-spin rounded-full border-2 border-white/40 border-t-white" />
          )}
          生成
        </button>
      </div>
    </aside>
  );
}
