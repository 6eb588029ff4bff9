import { describe, expect, it } from 'vitest';
import { downstreamTypesForSources } from './nodeLinkRules';

describe('downstreamTypesForSources', () => {
  it.each([
    [[], ['text', 'image', 'video', 'audio', '3d']],
    [['doodle'], ['text', 'image', 'video', 'doodle', '3d']],
    [['avatar_video'], []],
    [['storyboard'], []],
    [['text', 'audio'], ['video']],
    [['image', 'avatar_video'], ['video']],
    [
      ['text', 'doodle'],
      ['image', 'video'],
    ],
    [
      ['3d', 'image'],
      ['image', 'video'],
    ],
    [
      ['text', 'text'],
      ['text', 'image', 'video', 'audio', '3d'],
    ],
    [['toString', 'text'], []],
  ])('sources %j offer %j', (types, offered) => {
    expect(downstreamTypesForSources(types)).toEqual(offered);
  });
});
