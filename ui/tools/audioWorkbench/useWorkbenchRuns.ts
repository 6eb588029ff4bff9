// The workbench's three runs, each with its own fields, busy flag and messages: the text assistant's
// draft, a music follow-up, and a voice clone. The dialog only lays them out.
import { useState, type ChangeEvent } from 'react';
import { now } from '../../foundation/clock';
import { createMediaObjectUrl, revokeMediaObjectUrl } from '../../foundation/objectUrls';
import type { AudioWorkbenchProps } from '../../node-card/audio/useAudioCard';
import {
  assistantDraftPatch,
  assistantRequestText,
  checkCloneSample,
  DEFAULT_CONTINUE_AT,
  defaultVoiceIdField,
  followUpRequest,
  type AssistantKind,
  type FollowUpAction,
  type SampleAudio,
} from './workbenchRules';

const FOLLOW_UP_NOTICE = '任务已提交；结果会写回当前音频节点，并保留到音频历史。返回两首时可直接在节点播放器上方切换。';
const PREVIEW_TEXT = '这是我在 ZelkAI Studio 中创建的专属音色。';
const NO_IDEA = '先写一句主题、情绪或使用场景，助手才能继续。';

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

const browserProbe = {
  createAudio: () => document.createElement('audio') as unknown as SampleAudio,
  createUrl: createMediaObjectUrl,
  revokeUrl: revokeMediaObjectUrl,
};

type RunProps = Pick<
  AudioWorkbenchProps,
  | 'node'
  | 'promptText'
  | 'onUpdateNode'
  | 'onApplyPrompt'
  | 'onRunTextAssistant'
  | 'onRunSunoAdvancedAction'
  | 'onCloneVoice'
>;

/** A draft prompt from the text model, written into the card; the idea falls back to the prompt. */
export function useTextAssistant(
  props: RunProps,
  mode: AudioWorkbenchProps['capabilities']['mode'],
  kind: AssistantKind,
) {
  const [idea, setIdea] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const run = async () => {
    const text = assistantRequestText(idea, props.promptText);
    if (!text) return setError(NO_IDEA);
    setBusy(true);
    setError('');
    try {
      const reply = await props.onRunTextAssistant(text, kind);
      props.onApplyPrompt(reply);
      const patch = assistantDraftPatch(mode, kind);
      if (Object.keys(patch).length > 0) props.onUpdateNode(patch);
    } catch (caught) {
      setError(errorText(caught));
    } finally {
      setBusy(false);
    }
  };
  return { idea, setIdea, busy, error, run };
}

/** A music follow-up on the node's last music task: its text, start second and outcome. */
export function useFollowUp(props: RunProps, action: FollowUpAction) {
  const [text, setText] = useState('');
  const [continueAt, setContinueAt] = useState(DEFAULT_CONTINUE_AT);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [notice, setNotice] = useState('');
  /** A new action starts with an empty text and no message. */
  const clear = () => {
    setText('');
    setError('');
    setNotice('');
  };
  const run = async () => {
    setBusy(true);
    setError('');
    setNotice('');
    try {
      await props.onRunSunoAdvancedAction(followUpRequest(action, text, props.promptText, continueAt));
      setNotice(FOLLOW_UP_NOTICE);
    } catch (caught) {
      setError(errorText(caught));
    } finally {
      setBusy(false);
    }
  };
  return { text, setText, continueAt, setContinueAt, busy, error, notice, clear, run };
}

/** A voice clone from a checked sample (or the node's uploaded one); its errors go to the node. */
export function useVoiceClone(props: RunProps) {
  const { node, onUpdateNode } = props;
  const [sample, setSample] = useState<{ file: File; seconds: number } | null>(null);
  const [voiceId, setVoiceId] = useState(() => defaultVoiceIdField(node, now()));
  const [previewText, setPreviewText] = useState(PREVIEW_TEXT);
  const [noiseReduction, setNoiseReduction] = useState(true);
  const [volumeNormalization, setVolumeNormalization] = useState(true);
  const [busy, setBusy] = useState(false);

  const pickSample = async (event: ChangeEvent<HTMLInputElement>) => {
    const input = event.currentTarget;
    const file = input.files?.[0];
    // Emptied at once, so the same file can be picked again.
    input.value = '';
    if (!file) return;
    try {
      const seconds = await checkCloneSample(file, browserProbe);
      setSample({ file, seconds });
      onUpdateNode({ audioCloneSampleName: file.name, audioCloneError: undefined, audioCloneStatus: 'idle' });
    } catch (error) {
      setSample(null);
      onUpdateNode({ audioCloneStatus: 'failed', audioCloneError: errorText(error) });
    }
  };

  const run = async () => {
    setBusy(true);
    onUpdateNode({ audioCloneError: undefined });
    try {
      await props.onCloneVoice({
        ...(sample ? { file: sample.file } : {}),
        voiceId,
        previewText,
        noiseReduction,
        volumeNormalization,
      });
    } catch {
      // The callback wrote its error to the node, where the box shows it.
    } finally {
      setBusy(false);
    }
  };

  return {
    sample,
    voiceId,
    setVoiceId,
    previewText,
    setPreviewText,
    noiseReduction,
    setNoiseReduction,
    volumeNormalization,
    setVolumeNormalization,
    busy,
    pickSample,
    run,
  };
}
