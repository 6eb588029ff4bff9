// A template's picture: its preview medium covering the box, else the template icon.
import { LayoutTemplate } from 'lucide-react';
import { useState } from 'react';
import { displayNodeType } from '../../canvas/model';
import type { TemplateRecord } from './templateRecords';

export type PreviewUrlOf = (projectId: string, reference: string) => string | null | undefined;

export interface TemplatePreviewProps {
  template: TemplateRecord;
  currentProjectId: string;
  getRuntimeMediaPreviewUrl: PreviewUrlOf;
  resolveNodeContent?: PreviewUrlOf;
  height: number;
}

export function TemplatePreview({
  template,
  currentProjectId,
  getRuntimeMediaPreviewUrl,
  resolveNodeContent,
  height,
}: TemplatePreviewProps) {
  const [failed, setFailed] = useState(false);
  const { preview } = template;
  // project media of the preview lives in the project the template was saved in
  const projectId = template.sourceProjectId || currentProjectId;
  const url = preview
    ? getRuntimeMediaPreviewUrl(projectId, preview) || resolveNodeContent?.(projectId, preview) || null
    : null;
  const source = template.nodes.find((node) => node.content === preview);
  const isVideo = source ? displayNodeType(source.type) === 'video' : false;
  return (
    <div className="flex items-center justify-center overflow-hidden rounded-xl bg-black/10" style={{ height }}>
      {url && !failed ? (
        isVideo ? (
          <video
            src={url}
            muted
            preload="metadata"
            className="h-full w-full object-cover"
            onError={() => setFailed(true)}
          />
        ) : (
          <img src={url} alt="" className="h-full w-full object-cover" onError={() => setFailed(true)} />
        )
      ) : (
        <LayoutTemplate size={28} className="opacity-50" />
      )}
    </div>
  );
}
