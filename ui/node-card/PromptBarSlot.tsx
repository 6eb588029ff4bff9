// The prompt bar under a selected node: top row, request inspector, prompt editor and settings row.
// The card hands it the plan it also submits with.
import { useCallback, useLayoutEffect, useRef, useState, type MouseEvent, type Ref } from 'react';
import { displayNodeType, type PromptSegment } from '../canvas/model';
import { useLanguage } from '../foundation/language';
import { TEST_IDS } from '../foundation/testIds';
import { getAudioModelProfile } from '../ai/capabilities/audio';
import type { CardSizes } from './cardModel';
import type { NodeCardProps } from './nodeCardProps';
import type { GenerationPlan } from './plan/useGenerationPlan';
import { audioPlaceholder } from './prompt-bar/audioPlaceholder';
import { PromptBarShell } from './prompt-bar/PromptBarShell';
import { PromptBarTopRow } from './prompt-bar/PromptBarTopRow';
import { barFeatures } from './prompt-bar/topRowRules';
import { DROPDOWN_ATTRIBUTE, type EditorDropdowns } from './prompt-bar/useEditorDropdowns';
import type { BarPosition } from './prompt-bar/usePromptTextArea';
import { useTranslatePrompt } from './prompt-bar/useTranslatePrompt';
import type { EditorReference } from './promptEditorDom';
import {
  PromptReferenceEditor,
  type PromptReferenceEditorHandle,
  type PromptReferenceEditorProps,
} from './PromptReferenceEditor';
import { promptFieldsPatch, type UpstreamReference } from './promptSegments';
import type { ReferenceThumbnailProps } from './ReferenceThumbnail';
import { aspectRatioChange } from './settings-row/aspectRatio';
import type { BarControls } from './settings-row/barControls';
import { SettingsRow } from './settings-row/SettingsRow';

export interface PromptBarSlotProps {
  card: NodeCardProps;
  plan: GenerationPlan;
  sizes: CardSizes;
  busy: boolean;
  segments: readonly PromptSegment[];
  upstream: readonly UpstreamReference[];
  editorReferences: readonly EditorReference[];
  editorRef: Ref<PromptReferenceEditorHandle> & { current: PromptReferenceEditorHandle | null };
  dropdowns: EditorDropdowns;
  barPosition: BarPosition | null;
  editorHeight: number;
  isPromptExpanded: boolean;
  onTogglePromptExpanded: () => void;
  lockFloatingBar: () => void;
  cardColor: string;
  onCardColorChange: (color: string) => void;
  onChange: PromptReferenceEditorProps['onChange'];
  onReferenceHover: PromptReferenceEditorProps['onReferenceHover'];
  onHoverPreview: ReferenceThumbnailProps['onHoverPreview'];
  onRemoveReference: (nodeId: string) => void;
  onOpenAudioWorkbench: () => void;
  onGenerate?: () => void;
  onContinueChecking?: () => void;
}

const STEMS_NOTE = (n: number) => `将从上游第${n}首歌曲提取人声轨，无需填写提示词。`;

export function PromptBarSlot({
  card,
  plan,
  sizes,
  busy,
  segments,
  upstream,
  editorReferences,
  editorRef,
  dropdowns,
  barPosition,
  editorHeight,
  isPromptExpanded,
  onTogglePromptExpanded,
  lockFloatingBar,
  cardColor,
  onCardColorChange,
  onChange,
  onReferenceHover,
  onHoverPreview,
  onRemoveReference,
  onOpenAudioWorkbench,
  onGenerate,
  onContinueChecking,
}: PromptBarSlotProps) {
  const { node, sizeConfig, onUpdateNode, showToast } = card;
  const { t, lang } = useLanguage();
  const type = displayNodeType(node.type);
  const isLight = card.canvasTheme === 'light';
  const [isInspectorOpen, setIsInspectorOpen] = useState(false);

  const update = useCallback(
    (patch: Parameters<typeof onUpdateNode>[1]) => onUpdateNode(node.id, patch),
    [onUpdateNode, node.id],
  );
  const applyAspectRatio = (ratio: string) => {
    lockFloatingBar();
    const change = aspectRatioChange(node, ratio, { currentHeight: sizes.height, sizeConfig, busy: busy });
    if (!change) return;
    update(change.patch);
    card.onUpdatePosition(node.id, node.x, change.y);
  };

  const segmentsRef = useRef(segments);
  useLayoutEffect(() => {
    segmentsRef.current = segments;
  });
  const readSegments = useCallback(() => editorRef.current?.getSegments() ?? [...segmentsRef.current], [editorRef]);
  const writeSegments = useCallback(
    (next: PromptSegment[]) => {
      if (editorRef.current) editorRef.current.replaceSegments(next);
      else update(promptFieldsPatch(next));
    },
    [editorRef, update],
  );
  const translation = useTranslatePrompt({
    node,
    chosenModel: plan.chosenModel,
    models: card.models,
    currentProjectId: card.currentProjectId,
    readSegments,
    writeSegments,
    showToast,
  });

  const controls: BarControls = {
    node,
    type,
    plan,
    isLight,
    sizes,
    sizeConfig,
    dropdowns,
    update,
    applyAspectRatio,
  };
  const features = barFeatures(type, plan.options, node);
  const used = new Set(segments.flatMap((segment) => (segment.type === 'reference' ? [segment.nodeId] : [])));
  const placeholder =
    type === 'audio'
      ? audioPlaceholder({
          mode: getAudioModelProfile(plan.options.requestId).mode,
          transformSource: features.transformSource,
          transformAction: node.audioTransformAction,
          customLyrics: plan.options.customLyrics,
          language: lang,
          speechPlaceholder: t('audioPromptPlaceholder'),
        })
      : t('promptPlaceholder');

  const onBarMouseDown = (event: MouseEvent<HTMLDivElement>) => {
    event.stopPropagation();
    if ((event.target as Element).closest?.(`[${DROPDOWN_ATTRIBUTE}]`)) return;
    // The audio lists close on the document's own press handling, not here.
    dropdowns.closeEditorDropdowns('audio');
  };

  return (
    <PromptBarShell
      isVisible
      inline
      position={barPosition}
      offsetTop={sizes.height / 2}
      canvasTheme={card.canvasTheme}
      width={sizeConfig.promptBarWidth}
      borderRadius={sizeConfig.promptBorderRadius}
      fontSize={sizes.promptFontSize}
      onMouseDown={onBarMouseDown}
    >
      <PromptBarTopRow
        controls={controls}
        currentProjectId={card.currentProjectId}
        upstream={upstream}
        usedReferenceIds={used}
        getRuntimePreviewUrl={card.getRuntimePreviewUrl}
        onHoverPreview={onHoverPreview}
        onInsertReference={(id) => editorRef.current?.insertReference(id)}
        onRemoveReference={onRemoveReference}
        onOpenReferenceMenu={() => {
          editorRef.current?.focus();
          editorRef.current?.openReferenceMenu();
        }}
        showToast={showToast}
        translating={translation.translating}
        translationModelName={translation.translationModel?.name}
        onTranslate={() => void translation.translatePrompt()}
        promptPresets={card.promptPresets}
        onAppendPreset={(content) => editorRef.current?.appendText(content)}
        onOpenPresetManager={card.onOpenPresetManager}
        isInspectorOpen={isInspectorOpen}
        onToggleInspector={() => setIsInspectorOpen((open) => !open)}
        isExpanded={isPromptExpanded}
        onToggleExpanded={onTogglePromptExpanded}
        onOpenAudioWorkbench={onOpenAudioWorkbench}
      />
      {isInspectorOpen && features.requestJson && (
        <div data-testid={TEST_IDS.canvasNodeRequestInspector} className="flex flex-col gap-1 text-[11px]">
          <div className="opacity-70">{plan.requestInspectorRouteLine}</div>
          <pre
            data-testid={TEST_IDS.canvasNodeFullPromptPreview}
            className="overflow-auto rounded-lg p-2 font-mono text-[10px] leading-snug whitespace-pre-wrap"
            style={{ maxHeight: 220, background: isLight ? 'rgba(0,0,0,0.04)' : 'rgba(255,255,255,0.06)' }}
            onWheel={(event) => event.stopPropagation()}
          >
            {plan.requestPreview}
          </pre>
        </div>
      )}
      {features.stemsNote ? (
        <p data-testid={TEST_IDS.canvasAudioStemsSummary} className="py-2 text-[12px] opacity-70">
          {STEMS_NOTE(features.transformSourceLabel ?? 1)}
        </p>
      ) : (
        <PromptReferenceEditor
          ref={editorRef}
          nodeId={node.id}
          segments={segments}
          references={editorReferences}
          isLight={isLight}
          fontSize={sizes.promptFontSize}
          height={editorHeight}
          placeholder={placeholder}
          chipBorderRadius={sizes.chipBorderRadius}
          onChange={onChange}
          onReferenceHover={onReferenceHover}
        />
      )}
      <SettingsRow
        controls={controls}
        busy={busy}
        cardColor={cardColor}
        onCardColorChange={onCardColorChange}
        onGenerate={onGenerate}
        onContinueChecking={onContinueChecking}
      />
    </PromptBarShell>
  );
}
