// Above the node: the action bar (upload, download, note) and the name row.
import { playableAudio } from './audio/tracks';
import { Download, StickyNote, Upload } from 'lucide-react';
import { useRef, type ChangeEvent, type KeyboardEvent } from 'react';
import type { CanvasNode } from '../canvas/model';
import { useDraftText } from '../foundation/draftText';
import type { Translate } from '../foundation/translate';
import { DATA_ATTRIBUTES, TEST_IDS } from '../foundation/testIds';
import { uploadAcceptFilter, uploadLabelKey } from '../media-views/interfaceUtils';
import { renamePatch } from './cardModel';
import { INVERSE_ZOOM } from './inverseZoom';
import type { NodeUpload } from './interactionSeam';
import type { NodeCardProps } from './nodeCardProps';

export interface NodeCardHeaderProps {
  node: CanvasNode;
  type: string;
  displayName: string;
  showActionBar: boolean;
  isLight: boolean;
  isNameEditing: boolean;
  setIsNameEditing: (editing: boolean) => void;
  upload: NodeUpload | null;
  t: Translate;
  showToast: NodeCardProps['showToast'];
  onDownloadNode: NodeCardProps['onDownloadNode'];
  onOpenNote: NodeCardProps['onOpenNote'];
  onUpdateNode: NodeCardProps['onUpdateNode'];
}

const BUTTON_SIZE = 30;
// Screen-sized at every zoom, read from the world layer so a zoom step redraws no card.
const INVERSE_ZOOM_HEADER_STYLE = {
  width: `calc(100% / ${INVERSE_ZOOM})`,
  transform: `scale(${INVERSE_ZOOM})`,
  transformOrigin: 'bottom left',
};

export function NodeCardHeader({
  node,
  type,
  displayName,
  showActionBar,
  isLight,
  isNameEditing,
  setIsNameEditing,
  upload,
  t,
  showToast,
  onDownloadNode,
  onOpenNote,
  onUpdateNode,
}: NodeCardHeaderProps) {
  const fileInput = useRef<HTMLInputElement>(null);
  const name = useDraftText({
    finish: (value) => {
      if (value !== null) onUpdateNode(node.id, renamePatch(value));
      setIsNameEditing(false);
    },
    commitOnUnmount: true,
  });
  // An audio node downloads and annotates the track it plays, never a bare music task id.
  const content = type === 'audio' ? playableAudio(node) : (node.content ?? '');
  const hasContent = content.trim() !== '';
  const noteTarget = content;

  const onFile = (event: ChangeEvent<HTMLInputElement>) => {
    const input = event.currentTarget;
    const file = input.files?.[0];
    input.value = '';
    if (!file || !upload) return;
    upload.handleNodeUpload(file).catch((error: unknown) => {
      console.error('Node upload failed:', error);
      showToast(upload.getNodeImportErrorMessage(error));
    });
  };

  const startNameEditing = () => {
    name.begin(displayName);
    setIsNameEditing(true);
  };
  // canvas shortcuts stay off while the name is typed
  const onNameKey = (event: KeyboardEvent<HTMLInputElement>) => {
    event.stopPropagation();
    name.inputProps.onKeyDown(event);
  };

  const buttonClass =
    'flex items-center justify-center rounded-md border transition-opacity disabled:cursor-not-allowed disabled:opacity-40';
  const buttonStyle = {
    width: BUTTON_SIZE,
    height: BUTTON_SIZE,
    background: isLight ? '#ffffff' : '#232323',
    borderColor: isLight ? 'rgba(0,0,0,0.1)' : 'rgba(255,255,255,0.12)',
    color: isLight ? '#1a1a1a' : '#eee',
  };
  const uploadLabel = t(uploadLabelKey(type));

  return (
    <div
      {...{ [DATA_ATTRIBUTES.cardHeader]: '' }}
      className="absolute bottom-full left-0 flex flex-col gap-1 pb-2"
      style={INVERSE_ZOOM_HEADER_STYLE}
      onMouseDown={(event) => event.stopPropagation()}
    >
      {showActionBar && (
        <div className="flex gap-1.5">
          <button
            type="button"
            className={buttonClass}
            style={buttonStyle}
            aria-label={uploadLabel}
            title={uploadLabel}
            data-testid={`${TEST_IDS.canvasNodeUploadPrefix}${type}`}
            disabled={!upload}
            onClick={() => fileInput.current?.click()}
          >
            <Upload size={15} />
          </button>
          <input
            ref={fileInput}
            type="file"
            hidden
            accept={uploadAcceptFilter(type)}
            onChange={onFile}
            data-node-interaction="upload-input"
          />
          <button
            type="button"
            className={buttonClass}
            style={buttonStyle}
            aria-label="下载当前素材"
            title={content ? '下载当前素材' : '当前没有可下载的素材'}
            data-testid={`${TEST_IDS.canvasNodeDownloadPrefix}${type}`}
            disabled={!content}
            onClick={() => onDownloadNode({ ...node, type: type as CanvasNode['type'] }, content)}
          >
            <Download size={15} />
          </button>
          <button
            type="button"
            className={buttonClass}
            style={buttonStyle}
            aria-label="打开节点 Note"
            title={noteTarget.trim() ? '打开节点 Note' : '当前节点没有可标注内容'}
            data-testid={`${TEST_IDS.canvasNodeNotePrefix}${type}`}
            disabled={!noteTarget.trim()}
            onClick={() => onOpenNote(node.id)}
          >
            <StickyNote size={15} />
          </button>
        </div>
      )}
      {hasContent &&
        (isNameEditing ? (
          <input
            autoFocus
            aria-label="节点名称"
            {...name.inputProps}
            className="w-full max-w-[240px] rounded border bg-transparent px-1.5 py-0.5 text-[12px] outline-none"
            style={{ color: isLight ? '#1a1a1a' : '#eee' }}
            onKeyDown={onNameKey}
          />
        ) : (
          <button
            type="button"
            data-testid={TEST_IDS.canvasNodeName}
            title="点击修改节点名称"
            className="max-w-full truncate text-left text-[12px] opacity-75 hover:opacity-100"
            style={{ color: isLight ? '#1a1a1a' : '#eee' }}
            onClick={startNameEditing}
          >
            {displayName}
          </button>
        ))}
    </div>
  );
}
