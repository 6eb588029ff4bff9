// The preset manager over its dimmed layer, drawn into the document body. The layer closes the
// manager on click, except for the click that ends an in-page library drag; drags and drops on it
// bubble on to the window's drop handlers, so a drop onto the dimmed canvas still lands.
import { Suspense } from 'react';
import { createPortal } from 'react-dom';
import { DATA_ATTRIBUTES } from '../../foundation/testIds';
import { Z_INDEX } from '../../foundation/zIndex';
import { LazyPresetManagerModal } from './presetManagerLoader';
import type { PresetManagerModalProps } from './PresetManagerModal';

export const PRESET_MANAGER_BACKDROP_TEST_ID = 'preset-manager-backdrop';

export interface PresetManagerLayerProps extends PresetManagerModalProps {
  shouldIgnoreOverlayClick(): boolean;
}

export function PresetManagerLayer({ shouldIgnoreOverlayClick, ...modal }: PresetManagerLayerProps) {
  return createPortal(
    <>
      <div
        data-testid={PRESET_MANAGER_BACKDROP_TEST_ID}
        {...{ [DATA_ATTRIBUTES.dialogBackdrop]: '' }}
        className="fixed inset-0"
        style={{ background: 'rgba(0,0,0,0.35)', backdropFilter: 'blur(1px)', zIndex: Z_INDEX.presetManagerBackdrop }}
        onClick={() => {
          if (!shouldIgnoreOverlayClick()) modal.onClose();
        }}
      />
      <Suspense fallback={null}>
        <LazyPresetManagerModal {...modal} />
      </Suspense>
    </>,
    document.body,
  );
}
