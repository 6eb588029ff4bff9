// A node's visible layer pictures over its picture on the card, in stored order (bottom first).
import { useMemo } from 'react';
import { TEST_IDS } from '../foundation/testIds';
import { visibleLayerPictures } from './mediaLayers';
import { readDoodleLayers } from '../canvas/records/drawing';

export interface DoodleLayerStackProps {
  layers: unknown;
  mirror?: 'horizontal' | 'vertical' | null;
  /** The fit of the picture underneath, so that the layers cover the same box. */
  fit?: 'contain' | 'cover';
}

export function DoodleLayerStack({ layers, mirror, fit = 'contain' }: DoodleLayerStackProps) {
  const pictures = useMemo(() => visibleLayerPictures(readDoodleLayers(layers)), [layers]);
  return pictures.map((address, index) => (
    <img
      key={index}
      data-testid={TEST_IDS.canvasNodeDoodleLayer}
      src={address}
      alt=""
      draggable={false}
      className={`pointer-events-none absolute inset-0 h-full w-full ${fit === 'cover' ? 'object-cover' : 'object-contain'}`}
      style={mirror ? { transform: mirror === 'horizontal' ? 'scaleX(-1)' : 'scaleY(-1)' } : undefined}
    />
  ));
}
