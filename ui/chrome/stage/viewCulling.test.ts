import { describe, expect, it } from 'vitest';
import type { CanvasNode } from '../../canvas/model';
import { boxesMeet, CardGrid, cullArea, ViewCuller, viewWorldBox, type CullView, type WorldBox } from './viewCulling';

const box = (left: number, top: number, right: number, bottom: number): WorldBox => ({ left, top, right, bottom });
const widthOf = (node: CanvasNode) => node.width ?? 100;
const heightOf = (node: CanvasNode) => node.height ?? 100;
const node = (id: string, x: number, y: number, size = 100): CanvasNode =>
  ({ id, type: 'image', x, y, width: size, height: size, content: '' }) as CanvasNode;
const view = (panX: number, panY: number, zoom = 1, width = 1000, height = 600): CullView => ({
  pan: { x: panX, y: panY },
  zoom,
  width,
  height,
});

describe('the grid index of card boxes', () => {
  // cells of 1024: a spans two cells, b sits at negative coordinates, c is far away, wide covers
  // more cells than a box may be filed under
  const grid = new CardGrid(1024);
  grid.set('a', box(1000, 0, 1100, 100));
  grid.set('b', box(-1500, -1500, -1400, -1400));
  grid.set('c', box(50_000, 50_000, 50_100, 50_100));
  grid.set('wide', box(-1e6, 3000, 1e6, 3010));

  it.each([
    ['the left cell of a', box(0, 0, 1010, 50), ['a']],
    ['the right cell of a', box(1050, 50, 1060, 60), ['a']],
    ['a cell with a but a gap before its box', box(1110, 0, 2000, 100), []],
    ['an edge touching a', box(1100, 100, 1200, 200), ['a']],
    ['negative coordinates', box(-1450, -1450, -1440, -1440), ['b']],
    ['across the origin', box(-2000, -2000, 2000, 2000), ['a', 'b']],
    ['a far corner', box(49_999, 49_999, 60_000, 60_000), ['c']],
    ['the oversized box from anywhere on its row', box(400_000, 3005, 400_001, 3006), ['wide']],
    ['an area larger than the whole index', box(-1e7, -1e7, 1e7, 1e7), ['a', 'b', 'c', 'wide']],
  ])('finds the boxes meeting %s', (_, area, ids) => {
    expect([...grid.query(area)].sort()).toEqual(ids);
  });

  it('files a box again where it moved and forgets a deleted one', () => {
    const moving = new CardGrid(1024);
    moving.set('m', box(0, 0, 10, 10));
    moving.set('m', box(5000, 5000, 5010, 5010));
    expect([...moving.query(box(0, 0, 100, 100))]).toEqual([]);
    expect([...moving.query(box(4990, 4990, 5000, 5000))]).toEqual(['m']);
    moving.delete('m');
    expect(moving.size).toBe(0);
    expect([...moving.query(box(-1e7, -1e7, 1e7, 1e7))]).toEqual([]);
  });

  it('never finds a box that is not finite', () => {
    const broken = new CardGrid(1024);
    broken.set('nan', box(Number.NaN, 0, 10, 10));
    expect([...broken.query(box(-1e7, -1e7, 1e7, 1e7))]).toEqual([]);
  });
});

describe('the area rule', () => {
  it('draws the view plus half a view on each side, in world units', () => {
    // zoom 2, pan (-200, 100): the view is x 100…600, y -50…250
    expect(viewWorldBox(view(-200, 100, 2))).toEqual(box(100, -50, 600, 250));
    expect(cullArea(view(-200, 100, 2))).toEqual(box(-150, -200, 850, 400));
  });

  /** A culler with the drawn set kept as the stage would apply it. */
  function harness(nodes: CanvasNode[]) {
    const culler = new ViewCuller();
    const drawn = new Set(nodes.map((each) => each.id));
    const apply = ({ show, hide }: { show: string[]; hide: string[] }) => {
      for (const id of hide) drawn.delete(id);
      for (const id of show) drawn.add(id);
      return { show: [...show].sort(), hide: [...hide].sort() };
    };
    return {
      culler,
      drawn,
      setNodes: (next: CanvasNode[]) => culler.syncNodes(next, widthOf, heightOf),
      update: (next: CullView, pinned: ReadonlySet<string> = new Set()) => apply(culler.update(next, pinned)),
      reveal: () => apply({ show: culler.revealStep(), hide: [] }),
    };
  }

  // the view at pan 0 is x 0…1000, y 0…600; its area is x -500…1500, y -300…900
  const near = node('near', 500, 300);
  const margin = node('margin', 1300, 300);
  const far = node('far', 5000, 300);
  const beyond = node('beyond', 2500, 300);

  it('hides what lies outside the area and keeps what lies inside it', () => {
    const stage = harness([near, margin, far]);
    stage.setNodes([near, margin, far]);
    expect(stage.update(view(0, 0))).toEqual({ show: [], hide: ['far'] });
    expect([...stage.drawn].sort()).toEqual(['margin', 'near']);
    // a pan inside the area changes nothing
    expect(stage.update(view(-300, 0))).toEqual({ show: [], hide: [] });
  });

  it('recomputes once the view leaves the area: the view at once, the rest over frames', () => {
    const stage = harness([near, margin, beyond, far]);
    stage.setNodes([near, margin, beyond, far]);
    stage.update(view(0, 0));
    // view x 2000…3000 leaves the old area: beyond is in view; near lies outside the new area
    const changes = stage.update(view(-2000, 0));
    expect(changes).toEqual({ show: ['beyond'], hide: ['margin', 'near'] });
    expect(stage.culler.hasPending).toBe(false);
    // back so that margin (1250…1350) sits in the new area x 500…3500 but not in view 1500…2500
    stage.update(view(-4000, 0));
    const back = stage.update(view(-1500, 0));
    expect(back.show).not.toContain('margin');
    expect(stage.culler.hasPending).toBe(true);
    expect(stage.reveal().show).toContain('margin');
    expect(stage.culler.hasPending).toBe(false);
  });

  it('shows a waiting card at once when the view reaches it before its turn', () => {
    const row = Array.from({ length: 200 }, (_, index) => node(`n${index}`, index * 20, 300, 10));
    const stage = harness(row);
    stage.setNodes(row);
    stage.update(view(-10_000, 0));
    // view x 1000…2000: the area reaches back to 500, so n25…n49 wait while n50… are in view
    stage.update(view(-1000, 0));
    expect(stage.culler.hasPending).toBe(true);
    expect(stage.drawn.has('n30')).toBe(false);
    // a step left, inside the area, reaches them: shown without a reveal step
    expect(stage.update(view(-550, 0)).show).toContain('n30');
  });

  it('keeps pinned cards drawn wherever the view is and lets them go when unpinned', () => {
    const stage = harness([near, far]);
    stage.setNodes([near, far]);
    stage.update(view(0, 0), new Set(['far']));
    expect(stage.drawn.has('far')).toBe(true);
    expect(stage.update(view(0, 0))).toEqual({ show: [], hide: ['far'] });
  });

  it('draws everything while the stage has no size', () => {
    const stage = harness([near, far]);
    stage.setNodes([near, far]);
    stage.update(view(0, 0));
    expect(stage.update(view(0, 0, 1, 0, 0))).toEqual({ show: ['far'], hide: [] });
    expect(stage.culler.isDrawn('far')).toBe(true);
  });

  it('follows a card that moves into the view and one that is added there', () => {
    const stage = harness([near, far]);
    stage.setNodes([near, far]);
    stage.update(view(0, 0));
    const moved = { ...far, x: 200 };
    stage.setNodes([near, moved]);
    expect(stage.update(view(0, 0)).show).toEqual(['far']);
    // a new card's slot mounts drawn, before the stage files it; the next update hides it
    const added = node('added', 8000, 0);
    expect(stage.culler.isDrawn('added')).toBe(true);
    stage.drawn.add('added');
    stage.setNodes([near, moved, added]);
    expect(stage.update(view(0, 0)).hide).toEqual(['added']);
  });

  it('never leaves a card in view undrawn, at any pan speed or zoom, without a single reveal frame', () => {
    // 1,000 cards of 320 × 180 on a 40-column grid, as the benchmark lays them out
    const cards = Array.from({ length: 1000 }, (_, index) =>
      node(`c${index}`, (index % 40) * 360, Math.floor(index / 40) * 220, 0),
    ).map((each) => ({ ...each, width: 320, height: 180 }));
    const stage = harness(cards);
    stage.setNodes(cards);
    let seed = 7;
    const random = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31;
    let pan = { x: 0, y: 0 };
    let zoom = 0.6;
    for (let step = 0; step < 600; step += 1) {
      // steps from a pixel to several views a frame, and zooms from 0.05 to 3
      const reach = [2, 40, 400, 4000][step % 4];
      pan = { x: pan.x + (random() - 0.5) * reach, y: pan.y + (random() - 0.5) * reach };
      if (step % 7 === 0) zoom = Math.min(3, Math.max(0.05, zoom * (0.5 + random())));
      const current = view(pan.x, pan.y, zoom, 1280, 800);
      stage.update(current);
      const seen = viewWorldBox(current);
      const missing = cards.filter(
        (card) =>
          boxesMeet(seen, box(card.x - 160, card.y - 90, card.x + 160, card.y + 90)) && !stage.drawn.has(card.id),
      );
      expect(missing.map((card) => card.id)).toEqual([]);
    }
  });
});
