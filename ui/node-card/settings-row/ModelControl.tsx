// The chosen model's button and its list; a pick writes the model with that model's defaults.
import { TEST_IDS } from '../../foundation/testIds';
import { ChevronDown, Image as ImageIcon, Music, Type, Video } from 'lucide-react';
import { modelDropdownSize } from '../prompt-bar/placePopover';
import type { BarControls } from './barControls';
import { RowDropdown } from './controlParts';
import { modelPickPatch } from './settingsRules';
import { ownEntry } from '../../foundation/ownEntry';

const TYPE_ICONS = { text: Type, image: ImageIcon, video: Video, audio: Music } as const;

/** Widest model name on the button, by type; video buttons have a width of their own. */
const NAME_MAX_WIDTH: Readonly<Record<string, number>> = { text: 108, audio: 108, image: 156 };
const VIDEO_BUTTON_WIDTH = 132;

export function TypeIcon({ type, size }: { type: string; size: number }) {
  const Icon = Object.hasOwn(TYPE_ICONS, type) ? TYPE_ICONS[type as keyof typeof TYPE_ICONS] : Type;
  return <Icon size={size} className="shrink-0" />;
}

export function ModelControl({ controls }: { controls: BarControls }) {
  const { type, plan, dropdowns, isLight, sizes, sizeConfig } = controls;
  const open = dropdowns.open?.name === 'model';
  const offered = plan.offeredModels;
  const iconSize = sizeConfig.promptBtnIconSize;
  const size = () =>
    modelDropdownSize({
      longestNameLength: Math.max(0, ...offered.map((model) => model.name.length)),
      count: offered.length,
      buttonFontSize: sizes.buttonFontSize,
      buttonIconSize: iconSize,
      buttonPadding: sizeConfig.promptBtnPadding,
    });
  const videoWidth = Math.round((VIDEO_BUTTON_WIDTH * sizes.buttonFontSize) / 12);
  return (
    <RowDropdown
      controls={controls}
      name="model"
      size={size}
      testId={TEST_IDS.canvasNodeModelButton}
      title={plan.modelName}
      style={type === 'video' ? { width: videoWidth } : undefined}
      popoverTestId={TEST_IDS.canvasNodeModelDropdown}
      popoverLabel="模型"
      face={
        <>
          <TypeIcon type={type} size={iconSize} />
          <span
            className="min-w-0 truncate"
            style={type === 'video' ? { flex: 1 } : { maxWidth: ownEntry(NAME_MAX_WIDTH, type) ?? NAME_MAX_WIDTH.text }}
          >
            {plan.shortModelName}
          </span>
          <ChevronDown
            size={iconSize - 2}
            className="shrink-0 transition-transform"
            style={{ transform: open ? 'rotate(180deg)' : undefined }}
          />
        </>
      }
    >
      <div role="listbox" className="flex flex-col">
        {offered.map((model) => {
          const chosen = model.id === plan.chosenModel?.id;
          return (
            <button
              key={model.id}
              type="button"
              role="option"
              aria-selected={chosen}
              data-model-id={model.id}
              className={`flex items-center gap-2 rounded-lg text-left ${chosen ? (isLight ? 'bg-black/5' : 'bg-white/10') : ''}`}
              style={{
                fontSize: sizes.buttonFontSize,
                padding: `${Math.max(8, sizeConfig.promptBtnPadding)}px ${sizeConfig.promptDropdownItemPadding + 4}px`,
              }}
              onClick={(event) => {
                event.stopPropagation();
                controls.update(modelPickPatch(type, model, plan.options));
                dropdowns.closeEditorDropdowns();
              }}
            >
              <TypeIcon type={type} size={iconSize} />
              <span className="min-w-0 flex-1 truncate" title={model.name}>
                {model.name}
              </span>
              {chosen && <span aria-hidden="true">✓</span>}
            </button>
          );
        })}
      </div>
    </RowDropdown>
  );
}

export function TransformModelLabel({ controls }: { controls: BarControls }) {
  return (
    <span
      data-testid={TEST_IDS.canvasAudioTransformModel}
      title={`下游处理沿用 ${controls.plan.modelName}`}
      className="min-w-0 truncate opacity-80"
      style={{ fontSize: controls.sizes.buttonFontSize, maxWidth: NAME_MAX_WIDTH.audio }}
    >
      {controls.plan.shortModelName}
    </span>
  );
}
