import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { findLayerFaults } from './layers.mjs';

const LAYERS = [
  { name: 'base', members: ['foundation/'] },
  { name: 'model', plain: true, members: ['canvas/', 'ai/catalog.ts'] },
  { name: 'subsystems', members: ['ai/', 'cards/'] },
  { name: 'root', members: ['workspace/', 'main.tsx'] },
];

let tree;
function plant(files) {
  tree = fs.mkdtempSync(path.join(os.tmpdir(), 'layers-'));
  for (const [name, text] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(tree, name)), { recursive: true });
    fs.writeFileSync(path.join(tree, name), text);
  }
  return findLayerFaults(tree, LAYERS);
}
afterEach(() => fs.rmSync(tree, { recursive: true, force: true }));

const SOUND = {
  'foundation/ids.ts': 'export const id = 1;',
  'canvas/model.ts':
    "import { id } from '../foundation/ids';\nimport type { Id } from '../ai/catalog';\nexport const m = id;",
  'ai/catalog.ts': 'export type Id = string;',
  'ai/client.ts': "import { m } from '../canvas/model';\nexport const c = m;",
  'cards/Card.tsx': "import { c } from '../ai/client';\nexport const Card = c;",
  'workspace/Root.tsx':
    "import { Card } from '../cards/Card';\nexport const lazy = () => import('../cards/Card');\nexport { Card };",
  'main.tsx': "import './workspace/Root';",
  // tests may reach across layers
  'canvas/model.test.ts': "import '../workspace/Root';",
};

describe('import layers', () => {
  it('accept a tree whose imports all run down', () => {
    expect(plant(SOUND)).toEqual([]);
  });

  it.each([
    [
      'a value import from the model up into a subsystem',
      { 'canvas/geometry.ts': "import { c } from '../ai/client';\nexport const g = c;" },
      ['upward import: canvas/geometry.ts (model) imports ai/client.ts (subsystems)'],
    ],
    [
      'a type-only import up into the root',
      { 'cards/Badge.tsx': "import type { Card } from '../workspace/Root';\nexport type B = typeof Card;" },
      ['upward import: cards/Badge.tsx (subsystems) imports workspace/Root.tsx (root)'],
    ],
    [
      'an index module reached through its folder',
      { 'foundation/up.ts': "export * from '../cards';", 'cards/index.ts': 'export const i = 1;' },
      ['upward import: foundation/up.ts (base) imports cards/index.ts (subsystems)'],
    ],
    [
      'React in the plain model layer',
      { 'canvas/useThing.ts': "import type { ReactNode } from 'react';\nexport type T = ReactNode;" },
      ['React in a plain layer: canvas/useThing.ts imports react'],
    ],
    [
      'a folder that no layer names',
      { 'stray/x.ts': 'export const x = 1;' },
      ['no layer: stray/x.ts lies in no layer of scripts/layers.mjs'],
    ],
  ])('find %s', (_, extra, faults) => {
    expect(plant({ ...SOUND, ...extra })).toEqual(faults);
  });

  it('find a circle of type-only imports, and a module that imports itself', () => {
    const faults = plant({
      ...SOUND,
      'ai/a.ts': "import type { B } from './b';\nexport type A = B;",
      'ai/b.ts': "import type { C } from './c';\nexport type B = C;",
      'ai/c.ts': "import type { A } from './a';\nexport type C = A | 1;",
      'cards/self.ts': "export type { S } from './self';\nexport type S = 1;",
    });
    expect(faults).toEqual([
      'import circle: ai/a.ts → ai/b.ts → ai/c.ts → ai/a.ts',
      'import circle: cards/self.ts → cards/self.ts',
    ]);
  });
});
