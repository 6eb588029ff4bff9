import { describe, expect, it } from 'vitest';
import type { CanvasNode } from '../canvas/model';
import { agentMediaFieldsAllowed, collectProjectMediaReferences } from './mediaContent';

const nodes: CanvasNode[] = [
  { id: 'a', type: 'image', x: 0, y: 0, content: 'assets/images/cat.png' },
  { id: 'b', type: 'audio', x: 0, y: 0, audioTracks: [{ audioIndex: 1, url: 'browser-media://track-1' }] },
];
const known = collectProjectMediaReferences({
  nodes,
  historyItems: [{ content: 'assets/videos/clip.mp4' }],
  assets: [{ data: 'browser-media://asset-9' }, { data: '/home/u/outside.png' }],
});

describe('agent media content', () => {
  it.each([
    ['', true],
    ['https://example.com/a.png', true],
    ['HTTP://example.com/a.png', true],
    ['data:image/png;base64,AAAA', true],
    ['assets/images/cat.png', true],
    ['assets/videos/clip.mp4', true],
    ['browser-media://track-1', true],
    ['browser-media://asset-9', true],
    ['/etc/passwd', false],
    ['/home/u/outside.png', false],
    ['C:\\Users\\x.png', false],
    ['file:///etc/passwd', false],
    ['asset://localhost/%2Fetc%2Fpasswd', false],
    ['blob:zelk://localhost/1234', false],
    ['javascript:alert(1)', false],
    ['assets/../x', false],
    ['/assets/images/cat.png', false],
    ['assets/images/unknown.png', false],
    ['browser-media://someone-else', false],
    [' https://example.com/a.png', false],
  ])('%j allowed: %s', (value, allowed) => {
    expect(agentMediaFieldsAllowed('image', { content: value }, known)).toBe(allowed);
    expect(
      agentMediaFieldsAllowed('audio', { audioTracks: [{ audioIndex: 1, url: value || 'https://x/1.mp3' }] }, known),
    ).toBe(allowed);
  });

  it('checks every track on every node type and leaves the prose of text nodes free', () => {
    const tracks = [
      { audioIndex: 1, url: 'https://x/1.mp3' },
      { audioIndex: 2, url: '/tmp/2.mp3' },
    ];
    expect(agentMediaFieldsAllowed('audio', { audioTracks: tracks }, known)).toBe(false);
    expect(agentMediaFieldsAllowed('doodle', { content: '/tmp/x.png' }, known)).toBe(false);
    expect(agentMediaFieldsAllowed('text', { audioTracks: tracks }, known)).toBe(false);
    expect(agentMediaFieldsAllowed('text', { content: '/etc/passwd is a file' }, known)).toBe(true);
  });
});
