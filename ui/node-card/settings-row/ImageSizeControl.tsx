// An image node's ratio, quality and resolution in one button with a popover.
import { TEST_IDS } from '../../foundation/testIds';
import { getImageModelCapabilities } from '../../ai/capabilities/image';
import type { ImageQuality } from '../../canvas/model';
import { imageSizePopoverSize } from '../prompt-bar/placePopover';
import type { BarControls } from './barControls';
import { Choice, RatioGlyph, RowDropdown, SectionHeading } from './controlParts';
import { imageSizeLabel, ratioGridColumns, ratioLabel } from './settingsRules';

const BUTTON_WIDTH = 150;
const BUTTON_MIN_WIDTH = 132;

export function ImageSizeControl({ controls }: { controls: BarControls }) {
  const { plan, isLight, update } = controls;
  const options = plan.options;
  const record = getImageModelCapabilities(options.requestId);
  const ratios = options.allowedRatios;
  const label = imageSizeLabel(options);
  return (
    <RowDropdown
      controls={controls}
      name="size"
      size={() => imageSizePopoverSize(ratios.length)}
      testId={TEST_IDS.canvasImageSizeControl}
      title={label}
      style={{ width: BUTTON_WIDTH, minWidth: BUTTON_MIN_WIDTH }}
      popoverTestId={TEST_IDS.canvasImageSizePopover}
      popoverLabel="图片尺寸"
      face={
        <>
          <RatioGlyph ratio={options.ratio} maxWidth={18} maxHeight={14} />
          <span className="min-w-0 truncate">{label}</span>
        </>
      }
    >
      {record.qualities && record.qualities.length > 0 && (
        <>
          <SectionHeading>质量</SectionHeading>
          <div className="grid grid-cols-3 gap-1">
            {record.qualities.map((quality) => (
              <Choice
                key={quality.value}
                selected={quality.value === options.imageQuality}
                isLight={isLight}
                onPick={() => update({ imageQuality: quality.value as ImageQuality })}
              >
                {quality.label}
              </Choice>
            ))}
          </div>
        </>
      )}
      <SectionHeading>分辨率</SectionHeading>
      <div className="grid grid-cols-3 gap-1">
        {record.resolutions.map((resolution) => (
          <Choice
            key={resolution}
            selected={resolution === options.imageResolution}
            isLight={isLight}
            onPick={() => update({ resolution })}
          >
            {resolution}
          </Choice>
        ))}
      </div>
      <SectionHeading>比例</SectionHeading>
      <div
        className="grid gap-1"
        style={{ gridTemplateColumns: `repeat(${ratioGridColumns(ratios.length)}, minmax(0, 1fr))` }}
      >
        {ratios.map((ratio) => (
          <Choice
            key={ratio}
            selected={ratio === options.ratio}
            isLight={isLight}
            onPick={() => controls.applyAspectRatio(ratio)}
            extra={{ 'data-ratio': ratio }}
          >
            <span className="flex flex-col items-center gap-0.5">
              <RatioGlyph ratio={ratio} maxWidth={18} maxHeight={18} />
              {ratioLabel(ratio)}
            </span>
          </Choice>
        ))}
      </div>
    </RowDropdown>
  );
}
