// The interface's import layers: every import runs down them, no modules import each other in a
// circle (type-only imports count too), and the model layer stays free of React. Tests are left
// out: they may drive several layers at once. `node scripts/layers.mjs` checks ui/.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';

/**
 * Lowest first. A module may import its own layer and the layers below it. An entry names a folder
 * of ui/ (or a file at its top), or one module by its path: shared records and tables that live
 * with the subsystem that owns them but sit below the canvas model, which reads them.
 */
export const UI_LAYERS = [
  { name: 'foundation', members: ['shell/', 'foundation/'] },
  {
    name: 'model',
    // plain data and rules: no React
    plain: true,
    members: [
      'canvas/',
      'projects/snapshot.ts',
      'projects/storagePaths.ts',
      'ai/catalog.ts',
      'ai/capabilities/video.ts',
      'ai/capabilities/tables.ts',
    ],
  },
  {
    name: 'subsystems',
    members: [
      'projects/',
      'ai/',
      'media/',
      'media-views/',
      'chrome/',
      'libraries/',
      'agent/',
      'account/',
      'tools/',
      'storyboard/',
      'node-card/',
    ],
  },
  { name: 'workspace root', members: ['workspace/', 'app/', 'main.tsx'] },
];

const SOURCE = /\.(ts|tsx)$/;
const isReact = (name) =>
  name === 'react' || name === 'react-dom' || name.startsWith('react/') || name.startsWith('react-dom/');
const TEST = /\.test\.tsx?$|\/testing\/|^testSetup\.ts$/;

function sourcesUnder(root) {
  const found = [];
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) {
        if (entry.name !== 'dist' && entry.name !== 'node_modules') walk(full);
      } else if (SOURCE.test(entry.name)) {
        found.push(path.relative(root, full).split(path.sep).join('/'));
      }
    }
  };
  walk(root);
  return found.sort();
}

/** The ui-relative modules a file names in imports, `export … from` and `import()`. */
function importsOf(root, file, known) {
  const text = fs.readFileSync(path.join(root, file), 'utf8');
  const { importedFiles } = ts.preProcessFile(text, true, true);
  const targets = [];
  const packages = [];
  for (const { fileName } of importedFiles) {
    if (!fileName.startsWith('.')) {
      packages.push(fileName);
      continue;
    }
    const base = path.posix.normalize(path.posix.join(path.posix.dirname(file), fileName));
    const hit = [base, `${base}.ts`, `${base}.tsx`, `${base}/index.ts`, `${base}/index.tsx`].find((c) => known.has(c));
    if (hit) targets.push(hit);
  }
  return { targets, packages };
}

function layerIndex(layers, file) {
  let best = -1;
  let bestLength = -1;
  layers.forEach((layer, index) => {
    for (const member of layer.members) {
      const matches = member.endsWith('/') ? file.startsWith(member) : file === member;
      if (matches && member.length > bestLength) {
        best = index;
        bestLength = member.length;
      }
    }
  });
  return best;
}

/** Circles among `graph`'s nodes, each as one path that starts and ends on the same module. */
function circlesOf(graph) {
  const index = new Map();
  const low = new Map();
  const stack = [];
  const onStack = new Set();
  const components = [];
  let next = 0;
  const visit = (node) => {
    index.set(node, next);
    low.set(node, next);
    next += 1;
    stack.push(node);
    onStack.add(node);
    for (const target of graph.get(node)) {
      if (!index.has(target)) {
        visit(target);
        low.set(node, Math.min(low.get(node), low.get(target)));
      } else if (onStack.has(target)) {
        low.set(node, Math.min(low.get(node), index.get(target)));
      }
    }
    if (low.get(node) === index.get(node)) {
      const component = [];
      let member;
      do {
        member = stack.pop();
        onStack.delete(member);
        component.push(member);
      } while (member !== node);
      if (component.length > 1 || graph.get(node).includes(node)) components.push(component);
    }
  };
  for (const node of graph.keys()) if (!index.has(node)) visit(node);
  // one shortest way round each circle, from its first module in name order
  return components.map((component) => {
    const inside = new Set(component);
    const start = [...component].sort()[0];
    const cameFrom = new Map();
    const queue = [start];
    while (queue.length > 0) {
      const node = queue.shift();
      for (const target of graph.get(node)) {
        if (!inside.has(target)) continue;
        if (target === start) {
          const way = [start];
          for (let at = node; at !== start; at = cameFrom.get(at)) way.splice(1, 0, at);
          return [...way, start];
        }
        if (!cameFrom.has(target)) {
          cameFrom.set(target, node);
          queue.push(target);
        }
      }
    }
    return [start, start];
  });
}

/** Every fault in the tree at `root`, as one line each; none when the layers hold. */
export function findLayerFaults(root, layers = UI_LAYERS) {
  const files = sourcesUnder(root);
  const known = new Set(files);
  const faults = [];
  const graph = new Map();
  for (const file of files) {
    // tests and their helpers may reach across layers to drive what they check
    if (TEST.test(file)) continue;
    const { targets, packages } = importsOf(root, file, known);
    graph.set(file, [...new Set(targets.filter((target) => !TEST.test(target)))]);
    const from = layerIndex(layers, file);
    if (from < 0) {
      faults.push(`no layer: ${file} lies in no layer of scripts/layers.mjs`);
      continue;
    }
    if (layers[from].plain) {
      for (const name of packages.filter(isReact)) faults.push(`React in a plain layer: ${file} imports ${name}`);
    }
    for (const target of targets) {
      const to = layerIndex(layers, target);
      if (to > from)
        faults.push(`upward import: ${file} (${layers[from].name}) imports ${target} (${layers[to].name})`);
    }
  }
  for (const way of circlesOf(graph)) faults.push(`import circle: ${way.join(' → ')}`);
  return faults;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', 'ui');
  const faults = findLayerFaults(root);
  for (const fault of faults) console.error(fault);
  if (faults.length > 0) process.exit(1);
  console.log('import layers hold: no circle, no upward import');
}
