// Where the prompt bar sits below the node. Until the full bar (settings, generate) arrives, it
// holds the reference strip and the prompt editor.
import type { Ref } from 'react';
import type { PromptSegment } from '../canvas/model';
import { useLanguage } from '../foundation/language';
import { TEST_IDS } from '../foundation/testIds';
import type { CardSizes } from './cardModel';
import { INVERSE_ZOOM } from './inverseZoom';
import type { EditorReference } from './promptEditorDom';
import {
  PromptReferenceEditor,
  type PromptReferenceEditorHandle,
  type PromptReferenceEditorProps,
} from './PromptReferenceEditor';
import type { UpstreamReference } from './promptSegments';
import { ReferenceThumbnail, type ReferenceThumbnailProps } from './ReferenceThumbnail';
import type { NodeCardProps } from './nodeCardProps';

export interface PromptBarSlotProps {
  nodeId: string;
  currentProjectId: string;
  isLight: boolean;
  sizes: CardSizes;
  sizeConfig: NodeCardProps['sizeConfig'];
  segments: readonly PromptSegment[];
  upstream: readonly UpstreamReference[];
  editorReferences: readonly EditorReference[];
  getRuntimePreviewUrl: NodeCardProps['getRuntimePreviewUrl'];
  editorRef: Ref<PromptReferenceEditorHandle>;
  onChange: PromptReferenceEditorProps['onChange'];
  onReferenceHover: PromptReferenceEditorProps['onReferenceHover'];
  onHoverPreview: ReferenceThumbnailProps['onHoverPreview'];
  onInsertReference: (nodeId: string) => void;
  onRemoveReference: (nodeId: string) => void;
}

const EDITOR_HEIGHT = 92;

export function PromptBarSlot({
  nodeId,
  currentProjectId,
  isLight,
  sizes,
  sizeConfig,
  segments,
  upstream,
  editorReferences,
  getRuntimePreviewUrl,
  editorRef,
  onChange,
  onReferenceHover,
  onHoverPreview,
  onInsertReference,
  onRemoveReference,
}: PromptBarSlotProps) {
  const { t } = useLanguage();
  const used = new Set(segments.flatMap((segment) => (segment.type === 'reference' ? [segment.nodeId] : [])));
  return (
    <div
      data-testid={TEST_IDS.canvasNodePromptBar}
      data-prompt-bar="true"
      className="absolute top-full left-1/2 mt-3 flex flex-col gap-2 border p-2.5 shadow-xl"
      style={{
        width: sizeConfig.promptBarWidth,
        borderRadius: sizeConfig.promptBorderRadius,
        transform: `translateX(-50%) scale(${INVERSE_ZOOM})`,
        transformOrigin: 'top center',
        background: isLight ? '#ffffff' : '#1f1f1f',
        borderColor: isLight ? 'rgba(0,0,0,0.08)' : 'rgba(255,255,255,0.1)',
      }}
      onMouseDown={(event) => event.stopPropagation()}
      onClick={(event) => event.stopPropagation()}
    >
      {upstream.length > 0 && (
        <div className="flex flex-wrap gap-1.5">
          {upstream.map((reference) => (
            <ReferenceThumbnail
              key={reference.id}
              refNode={reference}
              currentProjectId={currentProjectId}
              runtimePreviewUrl={getRuntimePreviewUrl(reference.content)}
              isLight={isLight}
              compact
              selected={used.has(reference.id)}
              borderRadius={sizes.chipBorderRadius}
              onInsertTag={() => onInsertReference(reference.id)}
              onRemove={() => onRemoveReference(reference.id)}
              onHoverPreview={onHoverPreview}
            />
          ))}
        </div>
      )}
      <PromptReferenceEditor
        ref={editorRef}
        nodeId={nodeId}
        segments={segments}
        references={editorReferences}
        isLight={isLight}
        fontSize={sizes.promptFontSize}
        height={EDITOR_HEIGHT}
        placeholder={t('promptPlaceholder')}
        chipBorderRadius={sizes.chipBorderRadius}
        onChange={onChange}
        onReferenceHover={onReferenceHover}
      />
    </div>
  );
}
