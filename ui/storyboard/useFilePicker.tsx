// One hidden file input for all of the editor's pickers. It is emptied after every choice, so the
// same file can be chosen again.
import { useCallback, useRef } from 'react';

export interface PickerOptions {
  accept: string;
  multiple: boolean;
}

export function useFilePicker() {
  const input = useRef<HTMLInputElement | null>(null);
  const onChosen = useRef<((files: File[]) => void) | null>(null);

  const open = useCallback((options: PickerOptions, onFiles: (files: File[]) => void) => {
    const element = input.current;
    if (!element) return;
    element.accept = options.accept;
    element.multiple = options.multiple;
    onChosen.current = onFiles;
    element.click();
  }, []);

  const element = (
    <input
      ref={input}
      type="file"
      hidden
      onChange={(event) => {
        const files = [...(event.currentTarget.files ?? [])];
        const chosen = onChosen.current;
        onChosen.current = null;
        event.currentTarget.value = '';
        if (files.length > 0) chosen?.(files);
      }}
    />
  );
  return { open, element };
}
