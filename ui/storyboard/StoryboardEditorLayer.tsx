// Mounts the separately loaded storyboard editor for the root while an opening lasts.
import { Suspense } from 'react';
import type { ModelDefinition } from '../ai/catalog';
import { LazyDoodleModal } from './doodleModalLoader';
import type { StoryboardEditor } from './useStoryboardEditor';

export interface StoryboardEditorLayerProps {
  editor: StoryboardEditor;
  canvasTheme: string;
  models: readonly ModelDefinition[];
  showToast(message: string): void;
}

export function StoryboardEditorLayer({ editor, canvasTheme, models, showToast }: StoryboardEditorLayerProps) {
  const { session, services, attachEditor, close, onSave } = editor;
  if (!session || !services) return null;
  return (
    <Suspense fallback={null}>
      <LazyDoodleModal
        key={session.key}
        ref={attachEditor}
        isOpen
        onClose={close}
        onSave={onSave}
        canvasTheme={canvasTheme}
        initialContent={session.content}
        initialDoodleData={session.doodleData}
        models={models}
        showToast={showToast}
        services={services}
      />
    </Suspense>
  );
}
