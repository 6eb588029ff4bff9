import { describe, expect, it } from 'vitest';
import {
  isLightColor,
  ROLE_SLOT_NAMES,
  roleSlotName,
  toPlainRect,
  shouldShowNodeActionBar,
  shouldShowPromptBar,
  uploadAcceptFilter,
  uploadLabelKey,
} from './interfaceUtils';

describe('interface utilities', () => {
  it.each([
    ['#ffffff', true],
    ['#808080', false],
    ['#818181', true],
    ['#1c1c1c', false],
    ['#FFFF00', true],
    ['#fff', false],
    ['white', false],
  ])('isLightColor(%s) is %s', (color, light) => {
    expect(isLightColor(color)).toBe(light);
  });

  const single = { isSelected: true, selectedCount: 1, isDoodle: false, type: 'image' };
  it.each([
    ['one selected image', single, true],
    ['not selected', { ...single, isSelected: false }, false],
    ['two selected', { ...single, selectedCount: 2 }, false],
    ['a doodle', { ...single, isDoodle: true }, false],
    ['a 3D node', { ...single, type: '3d' }, false],
  ])('action bar for %s', (_name, input, shown) => {
    expect(shouldShowNodeActionBar(input)).toBe(shown);
    expect(shouldShowPromptBar({ ...input, isImageFullscreen: false })).toBe(shown);
  });

  it('hides the prompt bar while the workbench is open', () => {
    expect(shouldShowPromptBar({ ...single, isImageFullscreen: true })).toBe(false);
  });

  it.each([
    ['text', '.txt,.md,.doc,.docx', 'importText'],
    ['image', 'image/*', 'uploadImage'],
    ['video', 'video/*', 'uploadVideo'],
    ['audio', 'audio/*', 'uploadAudio'],
    ['3d', '', 'upload'],
    ['toString', '', 'upload'],
  ])('upload of %s', (type, accept, key) => {
    expect(uploadAcceptFilter(type)).toBe(accept);
    expect(uploadLabelKey(type)).toBe(key);
  });
});

describe('small shared values', () => {
  it('names role slots from 1', () => {
    expect(ROLE_SLOT_NAMES).toEqual(['角色1', '角色2', '角色3', '角色4', '角色5']);
    expect(roleSlotName(9)).toBe('角色10');
  });

  it('turns an element box into a plain record', () => {
    const rect = toPlainRect(new DOMRect(4, 8, 30, 20));
    expect(rect).toEqual({ x: 4, y: 8, width: 30, height: 20 });
    expect({ ...rect }).toEqual(rect);
  });
});
