// The prompt's references to upstream cards: the segments as the editor shows them, the chips'
// previews, and the removal of references whose edge is gone. Each card keeps its own.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { displayNodeType, type PromptSegment } from '../canvas/model';
import { resolveMediaAddress } from '../media-views/mediaSourceRules';
import type { NodeCardProps } from './nodeCardProps';
import type { EditorReference } from './promptEditorDom';
import type { PromptReferenceEditorHandle, ScreenRect } from './PromptReferenceEditor';
import {
  connectedSourceIds,
  effectivePromptSegments,
  promptFieldsPatch,
  pruneLostReferences,
  upstreamReferences,
  withoutReference,
} from './promptSegments';
import type { HoverPreviewTarget } from './ReferenceThumbnail';

export type PromptReferencesArgs = Pick<
  NodeCardProps,
  | 'node'
  | 'allNodes'
  | 'edges'
  | 'currentProjectId'
  | 'getRuntimePreviewUrl'
  | 'onUpdateNode'
  | 'onEditorPromptChange'
  | 'onRemoveEdge'
> & { t(key: string): string };

export function usePromptReferences(args: PromptReferencesArgs) {
  const {
    node,
    allNodes,
    edges,
    currentProjectId,
    t,
    getRuntimePreviewUrl,
    onUpdateNode,
    onEditorPromptChange,
    onRemoveEdge,
  } = args;
  const editorRef = useRef<PromptReferenceEditorHandle>(null);
  const [hoverPreview, setHoverPreview] = useState<{ target: HoverPreviewTarget; rect: ScreenRect } | null>(null);

  const upstream = useMemo(
    () => upstreamReferences(node.id, allNodes, edges, (key) => t(key)),
    [node.id, allNodes, edges, t],
  );
  const segments = useMemo(
    () =>
      effectivePromptSegments(
        {
          promptSegments: node.promptSegments,
          promptText: node.promptText,
          promptReferenceNodeIds: node.promptReferenceNodeIds,
        },
        upstream,
      ),
    [node.promptSegments, node.promptText, node.promptReferenceNodeIds, upstream],
  );
  const connectedKey = useMemo(
    () => connectedSourceIds(node.id, allNodes, edges).join('|'),
    [node.id, allNodes, edges],
  );
  const segmentsKey = JSON.stringify(segments);
  useEffect(() => {
    const remaining = pruneLostReferences(segments, new Set(connectedKey ? connectedKey.split('|') : []));
    if (remaining) onUpdateNode(node.id, promptFieldsPatch(remaining));
    // Runs when the connected set or the segments change, not on every new array of them.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [connectedKey, segmentsKey, node.id]);

  const editorReferences = useMemo<EditorReference[]>(
    () =>
      upstream.map((reference) => ({
        nodeId: reference.id,
        label: reference.label,
        type: displayNodeType(reference.type),
        previewUrl:
          getRuntimePreviewUrl(reference.content) ??
          resolveMediaAddress(currentProjectId, reference.content) ??
          reference.content,
        color: reference.color,
      })),
    [upstream, getRuntimePreviewUrl, currentProjectId],
  );

  const onPromptChange = useCallback(
    (next: PromptSegment[]) => {
      onEditorPromptChange(node.id, promptFieldsPatch(next));
    },
    [onEditorPromptChange, node.id],
  );
  const removePromptReference = (referenceId: string) => {
    const current = editorRef.current?.getSegments() ?? segments;
    onUpdateNode(node.id, promptFieldsPatch(withoutReference(current, referenceId)));
    onRemoveEdge(referenceId, node.id);
  };
  const onChipHover = useCallback(
    (reference: EditorReference | null, rect: ScreenRect | null) => {
      const source = reference && upstream.find((candidate) => candidate.id === reference.nodeId);
      if (!reference || !rect || !source) return setHoverPreview(null);
      const previewType = reference.type === 'doodle' ? 'image' : reference.type;
      setHoverPreview({
        target: {
          type: previewType,
          label: reference.label,
          color: reference.color,
          content: previewType === 'text' ? source.content : reference.previewUrl,
        },
        rect,
      });
    },
    [upstream],
  );
  const onThumbnailHover = useCallback((target: HoverPreviewTarget | null, rect: ScreenRect | null) => {
    setHoverPreview(
      target && rect ? { target: { ...target, type: target.type === 'doodle' ? 'image' : target.type }, rect } : null,
    );
  }, []);

  return {
    editorRef,
    upstream,
    segments,
    editorReferences,
    hoverPreview,
    onPromptChange,
    removePromptReference,
    onChipHover,
    onThumbnailHover,
  };
}
