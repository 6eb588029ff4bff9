// The audio node's settings: voice and speed for speech, the follow-up action, continue-at, styles
// and exclusions for music.
import { TEST_IDS } from '../../foundation/testIds';
import { ChevronDown } from 'lucide-react';
import { useState, type CSSProperties, type ReactNode } from 'react';
import { getAudioModelProfile, musicStyles, negativeMusicStyles } from '../../ai/capabilities/audio';
import { POPOVER_SIZES } from '../prompt-bar/placePopover';
import type { AudioDropdownKind } from '../prompt-bar/useEditorDropdowns';
import type { BarControls } from './barControls';
import { Choice, RowDropdown } from './controlParts';
import {
  addCustomTag,
  continueAtFromInput,
  continueAtShown,
  joinTagList,
  splitTagList,
  tagButtonLabel,
  tagChips,
  toggleTag,
} from './settingsRules';

const CHOSEN_MARK = '已选';

interface AudioDropdownProps {
  controls: BarControls;
  kind: AudioDropdownKind;
  label: string;
  testId?: string;
  face: ReactNode;
  popoverTestId?: string;
  children: ReactNode;
}

const audioPopoverSize = (kind: AudioDropdownKind) => () =>
  kind === 'transform' ? POPOVER_SIZES.audioTransform : POPOVER_SIZES.audio;

function AudioDropdown({ controls, kind, label, testId, face, popoverTestId, children }: AudioDropdownProps) {
  return (
    <RowDropdown
      controls={controls}
      name="audio"
      audioKind={kind}
      size={audioPopoverSize(kind)}
      label={label}
      testId={testId}
      popoverTestId={popoverTestId}
      popoverLabel={label}
      face={
        <>
          {face}
          <ChevronDown size={12} className="shrink-0" />
        </>
      }
    >
      {children}
    </RowDropdown>
  );
}

export function SpeechControls({ controls }: { controls: BarControls }) {
  const { node, plan, isLight, update } = controls;
  const profile = getAudioModelProfile(plan.options.requestId);
  const custom = node.audioCustomVoiceId?.trim();
  const chosenVoice = profile.voices.find((entry) => entry.id === plan.options.speechVoice);
  const speed = plan.options.speechSpeed;
  const { min, max, step } = profile.speedRange;
  const progress = ((speed - min) / Math.max(0.01, max - min)) * 100;
  const sliderStyle = {
    '--audio-speed-progress': `${progress}%`,
    '--audio-speed-fill': isLight ? '#1a1a1a' : '#f5f5f5',
    '--audio-speed-track': isLight ? 'rgba(0,0,0,0.12)' : 'rgba(255,255,255,0.18)',
  } as CSSProperties;
  return (
    <>
      <AudioDropdown
        controls={controls}
        kind="voice"
        label="音色"
        testId={TEST_IDS.canvasAudioVoiceControl}
        popoverTestId={TEST_IDS.canvasAudioVoiceDropdown}
        face={
          <>
            <span className="opacity-60">音色</span>
            <span className="min-w-0 truncate">
              {custom ? `自定义 · ${custom}` : (chosenVoice?.label ?? '选择音色')}
            </span>
          </>
        }
      >
        <div className="flex flex-col gap-0.5">
          {profile.voices.map((entry) => (
            <button
              key={entry.id}
              type="button"
              className="flex items-center justify-between rounded-lg px-2 py-1.5 text-left text-[12px]"
              onClick={(event) => {
                event.stopPropagation();
                update({ audioVoiceId: entry.id, audioCustomVoiceId: undefined });
                controls.dropdowns.closeEditorDropdowns();
              }}
            >
              {entry.label}
              {!custom && entry.id === plan.options.speechVoice && (
                <span className="text-[10px] opacity-60">{CHOSEN_MARK}</span>
              )}
            </button>
          ))}
        </div>
      </AudioDropdown>
      <label
        data-testid={TEST_IDS.canvasAudioSpeedControl}
        className="flex shrink-0 items-center gap-1.5"
        style={{ fontSize: controls.sizes.buttonFontSize }}
      >
        <span className="opacity-60">语速</span>
        <input
          type="range"
          aria-label="语音速度"
          min={min}
          max={max}
          step={step}
          value={speed}
          className="audio-speed-slider w-20"
          style={sliderStyle}
          onChange={(event) => update({ audioSpeed: Number(event.target.value) })}
        />
        <span className="tabular-nums">{speed.toFixed(1)}×</span>
      </label>
    </>
  );
}

export const TRANSFORM_ACTIONS = [
  { id: 'extend', label: '续写', description: '从当前选中歌曲继续创作' },
  { id: 'cover', label: '翻唱', description: '按当前风格重新编曲演唱' },
  { id: 'stems', label: '人声分轨', description: '提取当前歌曲的人声轨' },
] as const;

function TagDropdownControl({ controls, negative }: { controls: BarControls; negative: boolean }) {
  const { node, isLight, update } = controls;
  const [typed, setTyped] = useState('');
  const chosen = splitTagList(negative ? node.audioNegativeStyle : node.audioStyle);
  const write = (entries: string[]) =>
    update(negative ? { audioNegativeStyle: joinTagList(entries) } : { audioStyle: joinTagList(entries) });
  const addTyped = () => {
    const next = addCustomTag(chosen, typed);
    if (next) write(next);
    setTyped('');
  };
  const label = negative ? '排除元素' : '音乐风格';
  return (
    <>
      <AudioDropdown
        controls={controls}
        kind={negative ? 'negativeStyle' : 'style'}
        label={label}
        testId={negative ? TEST_IDS.canvasAudioNegativeStyleControl : TEST_IDS.canvasAudioStyleControl}
        face={<span className="min-w-0 truncate">{tagButtonLabel(chosen, negative ? '排除' : '风格')}</span>}
      >
        <p className="mb-1.5 text-[10px] opacity-60">可多选，点击已选项可取消</p>
        <div className="grid grid-cols-2 gap-1">
          {tagChips(negative ? negativeMusicStyles : musicStyles, chosen).map((entry) => (
            <Choice
              key={entry}
              selected={chosen.includes(entry)}
              isLight={isLight}
              onPick={() => write(toggleTag(chosen, entry))}
            >
              {entry}
            </Choice>
          ))}
        </div>
        <div className="mt-2 flex gap-1">
          <input
            type="text"
            value={typed}
            placeholder={negative ? '自定义排除项' : '自定义风格'}
            className="min-w-0 flex-1 rounded-md border border-current/20 bg-transparent px-1.5 py-1 text-[11px] outline-none"
            onChange={(event) => setTyped(event.target.value)}
            onKeyDown={(event) => {
              if (event.key !== 'Enter' || event.nativeEvent.isComposing) return;
              event.preventDefault();
              addTyped();
            }}
          />
          <button
            type="button"
            aria-label="添加自定义项"
            title="添加自定义项"
            className="rounded-md border border-current/20 px-2 text-[12px]"
            onClick={(event) => {
              event.stopPropagation();
              addTyped();
            }}
          >
            +
          </button>
        </div>
      </AudioDropdown>
    </>
  );
}

export function MusicControls({ controls }: { controls: BarControls }) {
  const { node, plan, update } = controls;
  const profile = getAudioModelProfile(plan.options.requestId);
  const source = plan.options.transformSource;
  const action = TRANSFORM_ACTIONS.find((entry) => entry.id === node.audioTransformAction);
  const fontSize = controls.sizes.buttonFontSize;
  return (
    <>
      {source && (
        <>
          <AudioDropdown
            controls={controls}
            kind="transform"
            label="下游音频处理方式"
            testId={TEST_IDS.canvasAudioTransformControl}
            face={<span className="min-w-0 truncate">{action?.label ?? TRANSFORM_ACTIONS[0].label}</span>}
          >
            <div className="flex flex-col gap-0.5">
              {TRANSFORM_ACTIONS.map((entry) => (
                <button
                  key={entry.id}
                  type="button"
                  data-testid={`${TEST_IDS.canvasAudioTransformPrefix}${entry.id}`}
                  className="flex flex-col rounded-lg px-2 py-1.5 text-left"
                  onClick={(event) => {
                    event.stopPropagation();
                    update({ audioTransformAction: entry.id });
                    controls.dropdowns.closeEditorDropdowns();
                  }}
                >
                  <span className="flex items-center justify-between text-[12px]">
                    {entry.label}
                    {entry.id === node.audioTransformAction && (
                      <span className="text-[10px] opacity-60">{CHOSEN_MARK}</span>
                    )}
                  </span>
                  <span className="text-[10px] opacity-60">{entry.description}</span>
                </button>
              ))}
            </div>
          </AudioDropdown>
        </>
      )}
      {source && node.audioTransformAction === 'extend' && (
        <label
          data-testid={TEST_IDS.canvasAudioContinueAt}
          title="从源歌曲的指定时间点开始续写"
          className="flex shrink-0 items-center gap-1"
          style={{ fontSize }}
        >
          从
          <input
            type="number"
            min={1}
            max={600}
            step={1}
            aria-label="续写开始秒数"
            value={continueAtShown(node.audioContinueAt)}
            className="w-14 rounded-md border border-current/20 bg-transparent px-1 py-0.5 outline-none"
            onChange={(event) => update({ audioContinueAt: continueAtFromInput(event.target.value) })}
          />
          秒续写
        </label>
      )}
      {source && node.audioTransformAction === 'stems' && (
        <span data-testid={TEST_IDS.canvasAudioStemType} title="当前已验证的人声分轨类型" style={{ fontSize }}>
          人声轨
        </span>
      )}
      {(!source || node.audioTransformAction === 'cover') && (
        <TagDropdownControl controls={controls} negative={false} />
      )}
      {!source && profile.supportsNegativeStyle && <TagDropdownControl controls={controls} negative />}
    </>
  );
}
