// The texts of the stage's overlays and controls, looked up once per language.
import type { Translate } from '../../foundation/translate';
import type { CanvasToolbarLabels } from './CanvasToolbar';
import type { GroupFrameLabels } from './GroupFrames';
import type { MultiSelectionToolbarLabels } from './MultiSelectionToolbar';
import type { NodeTypeChooserLabels } from './NodeTypeChooser';

// The dictionaries carry no entries for these two; the frame shows them as they are.
const SAVE_AS_TEMPLATE = '保存为模板';
const SAVE_TEMPLATE_SHORT = '存模板';

export interface StageLabels {
  toolbar: MultiSelectionToolbarLabels;
  groupFrames: GroupFrameLabels;
  chooser: NodeTypeChooserLabels;
  chooserTitle: string;
  controls: CanvasToolbarLabels;
  doubleClick: string;
  zelk: string;
}

export function stageLabels(t: Translate): StageLabels {
  return {
    toolbar: {
      arrange: t('arrange'),
      arrangeGrid: t('arrangeGrid'),
      arrangeHorizontal: t('arrangeHorizontal'),
      arrangeVertical: t('arrangeVertical'),
      batchDownload: t('batchDownload'),
      createCopy: t('createCopy'),
      group: t('group'),
      ungroup: t('ungroup'),
      bgColor: t('bgColor'),
      batchConnect: t('batchConnect'),
      customColor: t('customColor'),
      quickColor: t('quickColor'),
      defaultColor: t('defaultColor'),
    },
    groupFrames: {
      newGroup: t('newGroup'),
      saveAsTemplate: SAVE_AS_TEMPLATE,
      saveTemplateShort: SAVE_TEMPLATE_SHORT,
      ungroup: t('ungroup'),
    },
    chooser: {
      textGen: t('textGen'),
      imageGen: t('imageGen'),
      videoGen: t('videoGen'),
      audio: t('audio'),
      doodle: t('doodle'),
    },
    chooserTitle: t('referenceNode'),
    controls: {
      minimap: t('minimap'),
      gridSnap: t('gridSnap'),
      resetZoom: t('resetZoomLabel'),
      fitScreen: t('fitScreen'),
      darkCanvas: t('darkCanvas'),
      lightCanvas: t('lightCanvas'),
      shortcuts: t('shortcuts'),
    },
    doubleClick: t('doubleClick'),
    zelk: t('zelk'),
  };
}
