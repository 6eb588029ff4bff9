// A card's plan, generation and audio parts, built the first time the card needs them: when it
// shows its prompt bar or a workbench, submits, or its node has a job to watch or a type whose plan
// writes to it (video frames, audio tracks). A canvas of idle pictures then carries none of them.
// Once built they stay, so what they keep (the chosen model, the task watchers) lives on as before.
import { memo, useLayoutEffect } from 'react';
import { useAudioCard, type AudioCardArgs } from '../audio/useAudioCard';
import { useGenerationPlan, type GenerationPlan, type GenerationPlanInput } from '../plan/useGenerationPlan';
import { useCardGeneration, type CardGeneration, type CardGenerationArgs } from './useCardGeneration';

export interface CardGenerationParts {
  plan: GenerationPlan;
  generation: CardGeneration;
  audio: ReturnType<typeof useAudioCard>;
}

export interface CardGenerationHostProps {
  plan: GenerationPlanInput;
  generation: Omit<CardGenerationArgs, 'plan'>;
  audio: Omit<AudioCardArgs, 'plan' | 'env' | 'runExclusive'>;
  /** Receives the parts after every change of them; the card draws with the latest. */
  onParts(parts: CardGenerationParts): void;
}

function sameInputs<T extends object>(previous: T, next: T): boolean {
  const before = previous as Record<string, unknown>;
  const after = next as Record<string, unknown>;
  for (const key in after) if (before[key] !== after[key]) return false;
  return true;
}

/** Drawn again only when an input changed: the card's own redraw with the new parts changes none. */
const sameHostProps = (previous: CardGenerationHostProps, next: CardGenerationHostProps) =>
  previous.onParts === next.onParts &&
  sameInputs(previous.plan, next.plan) &&
  sameInputs(previous.generation, next.generation) &&
  sameInputs(previous.audio, next.audio);

export const CardGenerationHost = memo(function CardGenerationHost(props: CardGenerationHostProps) {
  const plan = useGenerationPlan(props.plan);
  const generation = useCardGeneration({ ...props.generation, plan });
  const audio = useAudioCard({ ...props.audio, plan, env: generation.env, runExclusive: generation.runExclusive });
  const { onParts } = props;
  useLayoutEffect(() => onParts({ plan, generation, audio }));
  return null;
}, sameHostProps);
