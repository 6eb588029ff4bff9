// A video node's mode, ratio, resolution, duration, audio and moderation in one popover.
import { TEST_IDS } from '../../foundation/testIds';
import { Info } from 'lucide-react';
import { useLayoutEffect, useRef, type ReactNode, type WheelEvent } from 'react';
import { resolveVideoDuration } from '../../ai/capabilities/video';
import { POPOVER_SIZES } from '../prompt-bar/placePopover';
import type { BarControls } from './barControls';
import { Choice, RatioGlyph, RowDropdown, SectionHeading } from './controlParts';
import { VIDEO_MODE_LABELS, videoSummary } from './settingsRules';

export const SKIP_MODERATION_NOTE = '连接素材会先按 Skip 入库并等待可用，再提交生成；不会切换成 filter-off 模型。';

/** A vertical wheel turn scrolls a row of choices sideways. */
function scrollRowSideways(event: WheelEvent<HTMLDivElement>) {
  if (Math.abs(event.deltaY) <= Math.abs(event.deltaX)) return;
  event.currentTarget.scrollLeft += event.deltaY;
}

function ChoiceRow({ children, testId, wheel }: { children: ReactNode; testId?: string; wheel?: boolean }) {
  return (
    <div
      data-testid={testId}
      className="flex gap-1 overflow-x-auto pb-1 [scrollbar-width:thin]"
      onWheel={wheel ? scrollRowSideways : undefined}
    >
      {children}
    </div>
  );
}

export function VideoSettingsControl({ controls }: { controls: BarControls }) {
  const { plan, dropdowns, isLight, update } = controls;
  const options = plan.options;
  const record = options.videoRecord;
  const durations = useRef<HTMLDivElement>(null);
  const open = dropdowns.open?.name === 'size' ? dropdowns.open : null;
  const isOpen = open !== null;
  const summary = videoSummary(options);
  const route = plan.routeCapabilities?.kind === 'video' ? plan.routeCapabilities : undefined;

  // The chosen duration sits in the middle of its row when the popover opens and when it changes.
  useLayoutEffect(() => {
    const row = durations.current?.querySelector(`[data-testid="${TEST_IDS.videoDurationOptions}"]`);
    const chosen = row?.querySelector<HTMLElement>('[data-duration-selected="true"]');
    if (!(row instanceof HTMLElement) || !chosen) return;
    row.scrollLeft = chosen.offsetLeft - row.offsetLeft - (row.clientWidth - chosen.offsetWidth) / 2;
  }, [isOpen, options.videoDuration, plan.chosenModel?.id]);

  return (
    <RowDropdown
      controls={controls}
      name="size"
      size={() => POPOVER_SIZES.videoSettings}
      testId={TEST_IDS.canvasVideoSettingsControl}
      title={summary}
      popoverTestId={TEST_IDS.canvasVideoSettingsPopover}
      popoverLabel="视频设置"
      face={
        <>
          <RatioGlyph ratio={options.ratio} maxWidth={18} maxHeight={14} />
          <span className="min-w-0 truncate">{summary}</span>
        </>
      }
    >
      <div ref={durations}>
        <SectionHeading>生成方式</SectionHeading>
        <ChoiceRow>
          <Choice
            testId={TEST_IDS.videoModeFirstLast}
            selected={options.videoMode === 'first-last-frame'}
            isLight={isLight}
            onPick={() => update({ videoGenerationMode: 'first-last-frame' })}
          >
            {VIDEO_MODE_LABELS['first-last-frame']}
          </Choice>
          <Choice
            testId={TEST_IDS.videoModeMultiReference}
            selected={options.videoMode === 'omni-reference'}
            isLight={isLight}
            title={plan.referenceLimitMessage ?? plan.referenceLimitHint}
            onPick={() => update({ videoGenerationMode: 'omni-reference' })}
          >
            {VIDEO_MODE_LABELS['omni-reference']}
            <Info size={11} />
          </Choice>
        </ChoiceRow>
        <SectionHeading>比例</SectionHeading>
        <div className="grid auto-cols-[calc((100%-8px)/3)] grid-flow-col gap-1 overflow-x-auto pb-1">
          {options.allowedRatios.map((ratio) => (
            <Choice
              key={ratio}
              selected={ratio === options.ratio}
              isLight={isLight}
              onPick={() => controls.applyAspectRatio(ratio)}
              extra={{ 'data-ratio': ratio }}
            >
              <RatioGlyph ratio={ratio} maxWidth={18} maxHeight={14} />
              {ratio}
            </Choice>
          ))}
        </div>
        {record.resolutions.length > 1 && (
          <>
            <SectionHeading>清晰度</SectionHeading>
            <ChoiceRow testId={TEST_IDS.videoResolutionOptions} wheel>
              {record.resolutions.map((resolution) => (
                <Choice
                  key={resolution}
                  selected={resolution === options.videoResolution}
                  isLight={isLight}
                  onPick={() =>
                    update({
                      videoResolution: resolution,
                      videoDuration: resolveVideoDuration(options.requestId, options.videoDuration, resolution),
                    })
                  }
                >
                  {resolution}
                </Choice>
              ))}
            </ChoiceRow>
          </>
        )}
        <SectionHeading>生成时长</SectionHeading>
        <ChoiceRow testId={TEST_IDS.videoDurationOptions} wheel>
          {options.videoDurationChoices.map((duration) => {
            const chosen = duration === options.videoDuration;
            return (
              <Choice
                key={duration}
                selected={chosen}
                isLight={isLight}
                extra={{ 'data-duration-selected': String(chosen) }}
                onPick={() => update({ videoDuration: duration })}
              >
                {duration}s
              </Choice>
            );
          })}
        </ChoiceRow>
        {record.audioModes.length > 1 && (
          <>
            <SectionHeading>生成音频</SectionHeading>
            <ChoiceRow testId={TEST_IDS.videoAudioOptions}>
              {[true, false].map((flag) => (
                <Choice
                  key={String(flag)}
                  selected={options.videoGenerateAudio === flag}
                  isLight={isLight}
                  onPick={() => update({ videoGenerateAudio: flag, videoGenerateAudioExplicit: true })}
                >
                  {flag ? '开启' : '关闭'}
                </Choice>
              ))}
            </ChoiceRow>
          </>
        )}
        {route?.moderationStrategies.includes('skip') && (
          <>
            <SectionHeading>生成审核策略</SectionHeading>
            <ChoiceRow>
              {(['default', 'skip'] as const).map((strategy) => (
                <Choice
                  key={strategy}
                  testId={`${TEST_IDS.videoModerationPrefix}${strategy}`}
                  selected={options.videoModeration === strategy}
                  isLight={isLight}
                  onPick={() => update({ videoModerationStrategy: strategy })}
                >
                  {strategy === 'default' ? '标准审核' : 'Skip'}
                </Choice>
              ))}
            </ChoiceRow>
            {options.videoModeration === 'skip' && (
              <p className="mt-1 text-[10px] leading-snug opacity-70">{SKIP_MODERATION_NOTE}</p>
            )}
          </>
        )}
      </div>
    </RowDropdown>
  );
}
