// What the chosen model's cloud route can do, read from its route list: the follow-up actions of a
// music route, and the audio modes and moderation strategies of a video route.
import { resolveRequestModelId, type ModelDefinition } from '../../ai/catalog';
import { isSunoModel } from '../../ai/music';
import type { EndpointKind, ModelRoute, ModelRoutes } from '../../ai/routes';
import { displayNodeType, type CanvasNode } from '../../canvas/model';

export type SunoAdvancedAction = 'extend' | 'cover' | 'stems';
export type ModerationChoice = 'default' | 'skip';

export interface MusicRouteCapabilities {
  kind: 'music';
  sunoAdvancedActions: SunoAdvancedAction[];
  routeId: string;
}

export interface VideoRouteCapabilities {
  kind: 'video';
  modes?: boolean[];
  defaultAudio?: boolean;
  moderationStrategies: ModerationChoice[];
  routeId: string;
}

/** `undefined` means empty: nothing looked up, or nothing known yet. */
export type CardRouteCapabilities = MusicRouteCapabilities | VideoRouteCapabilities | undefined;

export interface RouteLookup {
  productModelId: string;
  endpointKind: EndpointKind;
  kind: 'music' | 'video';
}

/** Which route list to ask for; none for other types, own relays and speech models. */
export function routeLookupFor(node: CanvasNode, model: ModelDefinition | undefined): RouteLookup | undefined {
  if (!model || model.customRelayEnabled) return undefined;
  const type = displayNodeType(node.type);
  if (type === 'video') return { productModelId: model.id, endpointKind: 'video', kind: 'video' };
  const requestId = resolveRequestModelId(model);
  if (type === 'audio' && isSunoModel(requestId)) {
    return { productModelId: requestId, endpointKind: 'sunoMusic', kind: 'music' };
  }
  return undefined;
}

export function preferredRoute(answer: ModelRoutes): ModelRoute | undefined {
  return answer.routes.find((route) => route.id === answer.preference.routeId);
}

/** Texts trimmed and lower-cased, kept when allowed, each once, in first-seen order. */
export function allowedTexts<T extends string>(list: unknown, allowed: readonly T[]): T[] {
  if (!Array.isArray(list)) return [];
  const kept: T[] = [];
  for (const entry of list) {
    const folded = String(entry ?? '')
      .trim()
      .toLowerCase() as T;
    if (allowed.includes(folded) && !kept.includes(folded)) kept.push(folded);
  }
  return kept;
}

const SUNO_ACTIONS: readonly SunoAdvancedAction[] = ['extend', 'cover', 'stems'];
export const MODERATION_CHOICES: readonly ModerationChoice[] = ['default', 'skip'];

export function readMusicRouteCapabilities(route: ModelRoute | undefined): MusicRouteCapabilities | undefined {
  if (!route) return undefined;
  return {
    kind: 'music',
    sunoAdvancedActions: allowedTexts(route.capabilities.advancedActions, SUNO_ACTIONS),
    routeId: route.id,
  };
}

export function readVideoRouteCapabilities(route: ModelRoute | undefined): VideoRouteCapabilities | undefined {
  if (!route) return undefined;
  const capabilities = route.capabilities;
  const modes: boolean[] = [];
  for (const mode of capabilities.generateAudioModes ?? []) {
    if (typeof mode === 'boolean' && !modes.includes(mode)) modes.push(mode);
  }
  const result: VideoRouteCapabilities = {
    kind: 'video',
    moderationStrategies: allowedTexts(capabilities.generationModerationStrategies, MODERATION_CHOICES),
    routeId: route.id,
  };
  if (modes.length > 0) result.modes = modes;
  else if (capabilities.generateAudio === false) result.modes = [false];
  if (typeof capabilities.defaultGenerateAudio === 'boolean') result.defaultAudio = capabilities.defaultGenerateAudio;
  return result;
}

export function readRouteCapabilities(lookup: RouteLookup, answer: ModelRoutes): CardRouteCapabilities {
  const route = preferredRoute(answer);
  return lookup.kind === 'music' ? readMusicRouteCapabilities(route) : readVideoRouteCapabilities(route);
}

/** A video node that asks for "skip" on a route without it falls back to "default". */
export function moderationFallbackPatch(
  node: CanvasNode,
  capabilities: CardRouteCapabilities,
): { videoModerationStrategy: 'default' } | undefined {
  if (capabilities?.kind !== 'video' || node.videoModerationStrategy !== 'skip') return undefined;
  return capabilities.moderationStrategies.includes('skip') ? undefined : { videoModerationStrategy: 'default' };
}
