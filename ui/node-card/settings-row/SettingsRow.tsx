// The bar's last line: the model and the type's settings at the left, price and Generate at the right.
import { getAudioModelProfile } from '../../ai/capabilities/audio';
import { TEST_IDS } from '../../foundation/testIds';
import { MusicControls, SpeechControls } from './AudioControls';
import type { BarControls } from './barControls';
import { ColorControl } from './ColorControl';
import { GenerateButton } from './GenerateButton';
import { ImageSizeControl } from './ImageSizeControl';
import { ModelControl, TransformModelLabel } from './ModelControl';
import { VideoSettingsControl } from './VideoSettingsControl';

export interface SettingsRowProps {
  controls: BarControls;
  busy: boolean;
  cardColor: string;
  onCardColorChange: (color: string) => void;
  onGenerate?: () => void;
  onContinueChecking?: () => void;
}

export function SettingsRow({
  controls,
  busy,
  cardColor,
  onCardColorChange,
  onGenerate,
  onContinueChecking,
}: SettingsRowProps) {
  const { type, plan, node, isLight } = controls;
  const transformSource = type === 'audio' && plan.options.transformSource;
  const price = plan.priceLabel;
  const audioMode = type === 'audio' ? getAudioModelProfile(plan.options.requestId).mode : undefined;
  return (
    <div data-testid={TEST_IDS.canvasNodeSettingsRow} className="flex min-h-8 items-end gap-2">
      <div className="flex min-w-0 flex-1 items-end gap-1.5 overflow-hidden">
        {transformSource ? <TransformModelLabel controls={controls} /> : <ModelControl controls={controls} />}
        {type === 'image' && <ImageSizeControl controls={controls} />}
        {type === 'text' && (
          <ColorControl controls={controls} cardColor={cardColor} onCardColorChange={onCardColorChange} />
        )}
        {type === 'video' && <VideoSettingsControl controls={controls} />}
        {audioMode === 'speech' && <SpeechControls controls={controls} />}
        {audioMode === 'music' && <MusicControls controls={controls} />}
      </div>
      <div className="flex shrink-0 items-end gap-2">
        <span className={`h-8 w-px ${isLight ? 'bg-black/10' : 'bg-white/10'}`} />
        <span
          data-testid={TEST_IDS.canvasNodePointEstimate}
          title={price.title}
          className="self-center whitespace-nowrap opacity-70"
          style={{ fontSize: Math.max(10, controls.sizes.buttonFontSize - 1) }}
        >
          {price.text}
        </span>
        <GenerateButton
          busy={busy}
          generationStatus={node.generationStatus}
          isLight={isLight}
          onGenerate={onGenerate}
          onContinueChecking={onContinueChecking}
        />
      </div>
    </div>
  );
}
