// Which cards the stage draws: a grid index of card boxes in world units and the rule that draws
// the cards near the view. The drawn area is the view plus half a view on each side, computed once
// and kept until the view leaves it, so a pan does no work per frame; cards that come into the
// area but not yet into the view are shown a few per frame. No React and no DOM here.
import type { CanvasNode } from '../../canvas/model';
import type { NodeSizeOf } from '../../canvas/nodeSize';

/** A box in world units. */
export interface WorldBox {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** The view as the stage shows it: pan and zoom, and the stage's size in screen pixels. */
export interface CullView {
  pan: { x: number; y: number };
  zoom: number;
  width: number;
  height: number;
}

export const CULLING = {
  /** Side of a grid cell in world units: a few default cards across. */
  cellSize: 1024,
  /** A box spanning more cells than this is kept in a short list checked on every query. */
  maxCellsPerBox: 256,
  /** The drawn area reaches this many views beyond the view on each side. */
  areaMargin: 0.5,
  /** Recompute once the view has shrunk below this share of the width it was computed for (zoom in). */
  shrinkRecompute: 0.5,
  /**
   * Screen pixels around the view within which a card counts as in view: the name row above a
   * card and its shadow lie outside its box and keep their screen size at any zoom.
   */
  viewSlackPx: 64,
  /** Cards near the view but not in it that are shown per animation frame. */
  revealPerFrame: 24,
} as const;

export function boxesMeet(a: WorldBox, b: WorldBox): boolean {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

export function boxContains(outer: WorldBox, inner: WorldBox): boolean {
  return (
    inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top && inner.bottom <= outer.bottom
  );
}

/** A usable view: a finite pan, a positive zoom and a stage with an area (else nothing is culled). */
export function isCullableView(view: CullView): boolean {
  return (
    Number.isFinite(view.pan.x) &&
    Number.isFinite(view.pan.y) &&
    Number.isFinite(view.zoom) &&
    view.zoom > 0 &&
    Number.isFinite(view.width) &&
    Number.isFinite(view.height) &&
    view.width > 0 &&
    view.height > 0
  );
}

/** The part of the world the stage shows, grown by `slackPx` screen pixels on each side. */
export function viewWorldBox(view: CullView, slackPx = 0): WorldBox {
  const slack = slackPx / view.zoom;
  const left = -view.pan.x / view.zoom;
  const top = -view.pan.y / view.zoom;
  return {
    left: left - slack,
    top: top - slack,
    right: left + view.width / view.zoom + slack,
    bottom: top + view.height / view.zoom + slack,
  };
}

/** The area whose cards are drawn: the view plus `areaMargin` views on each side. */
export function cullArea(view: CullView): WorldBox {
  const box = viewWorldBox(view);
  const marginX = (box.right - box.left) * CULLING.areaMargin;
  const marginY = (box.bottom - box.top) * CULLING.areaMargin;
  return { left: box.left - marginX, top: box.top - marginY, right: box.right + marginX, bottom: box.bottom + marginY };
}

/** A card's box: centred on the node's point, at the size it is laid out with. */
export function cardBox(node: CanvasNode, widthOf: NodeSizeOf, heightOf: NodeSizeOf): WorldBox {
  const width = widthOf(node);
  const height = heightOf(node);
  return { left: node.x - width / 2, top: node.y - height / 2, right: node.x + width / 2, bottom: node.y + height / 2 };
}

const isFiniteBox = (box: WorldBox) =>
  Number.isFinite(box.left) && Number.isFinite(box.top) && Number.isFinite(box.right) && Number.isFinite(box.bottom);

interface Entry {
  box: WorldBox;
  /** The cells the box was filed under; null for a box on the oversized list. */
  cells: string[] | null;
}

/** Card boxes filed by the grid cells they cover; a query visits only the cells it covers. */
export class CardGrid {
  private readonly cells = new Map<string, Set<string>>();
  private readonly entries = new Map<string, Entry>();
  private readonly oversized = new Set<string>();

  constructor(private readonly cellSize: number = CULLING.cellSize) {}

  get size(): number {
    return this.entries.size;
  }

  has(id: string): boolean {
    return this.entries.has(id);
  }

  set(id: string, box: WorldBox): void {
    this.delete(id);
    // a box that is not finite is filed as oversized: every query checks it and none meets it
    const range = isFiniteBox(box) ? this.cellRange(box) : null;
    const count = range ? (range.x1 - range.x0 + 1) * (range.y1 - range.y0 + 1) : Infinity;
    if (!range || count > CULLING.maxCellsPerBox) {
      this.oversized.add(id);
      this.entries.set(id, { box, cells: null });
      return;
    }
    const keys: string[] = [];
    for (let x = range.x0; x <= range.x1; x += 1) {
      for (let y = range.y0; y <= range.y1; y += 1) {
        const key = `${x},${y}`;
        let cell = this.cells.get(key);
        if (!cell) this.cells.set(key, (cell = new Set()));
        cell.add(id);
        keys.push(key);
      }
    }
    this.entries.set(id, { box, cells: keys });
  }

  delete(id: string): void {
    const entry = this.entries.get(id);
    if (!entry) return;
    this.entries.delete(id);
    if (!entry.cells) {
      this.oversized.delete(id);
      return;
    }
    for (const key of entry.cells) {
      const cell = this.cells.get(key);
      cell?.delete(id);
      if (cell?.size === 0) this.cells.delete(key);
    }
  }

  /** The ids whose boxes meet `area`. */
  query(area: WorldBox): Set<string> {
    const found = new Set<string>();
    for (const id of this.oversized) if (boxesMeet(this.entries.get(id)!.box, area)) found.add(id);
    if (!isFiniteBox(area)) return found;
    const range = this.cellRange(area);
    const cellCount = (range.x1 - range.x0 + 1) * (range.y1 - range.y0 + 1);
    // an area over more cells than there are cards is cheaper to answer card by card
    if (cellCount > this.entries.size) {
      for (const [id, entry] of this.entries) if (entry.cells && boxesMeet(entry.box, area)) found.add(id);
      return found;
    }
    for (let x = range.x0; x <= range.x1; x += 1) {
      for (let y = range.y0; y <= range.y1; y += 1) {
        const cell = this.cells.get(`${x},${y}`);
        if (!cell) continue;
        for (const id of cell) if (!found.has(id) && boxesMeet(this.entries.get(id)!.box, area)) found.add(id);
      }
    }
    return found;
  }

  boxOf(id: string): WorldBox | undefined {
    return this.entries.get(id)?.box;
  }

  private cellRange(box: WorldBox) {
    return {
      x0: Math.floor(box.left / this.cellSize),
      y0: Math.floor(box.top / this.cellSize),
      x1: Math.floor(box.right / this.cellSize),
      y1: Math.floor(box.bottom / this.cellSize),
    };
  }
}

/** What the stage must change: cards to show and cards to hide. */
export interface CullChanges {
  show: string[];
  hide: string[];
}

const NO_CHANGES: CullChanges = { show: [], hide: [] };

/**
 * Decides the drawn cards. Feed it the nodes when they change and the view on every view change;
 * apply the changes it answers. While `hasPending` holds, call `revealStep` once per frame.
 */
export class ViewCuller {
  private readonly grid = new CardGrid();
  private readonly known = new Map<string, CanvasNode>();
  private readonly drawn = new Set<string>();
  /** Cards in the area but not yet shown, nearest to the view first. */
  private pending: string[] = [];
  private area: WorldBox | null = null;
  private areaViewWidth = 0;
  private pinned: ReadonlySet<string> = new Set();
  private dirty = true;
  /** False while no usable view has been seen: every card is drawn. */
  private culling = false;

  /** Files the nodes; only those whose record changed are filed again. */
  syncNodes(nodes: readonly CanvasNode[], widthOf: NodeSizeOf, heightOf: NodeSizeOf): void {
    const seen = new Set<string>();
    for (const node of nodes) {
      seen.add(node.id);
      const before = this.known.get(node.id);
      if (before === node) continue;
      // a new card's slot mounts drawn; the next update hides it when it lies outside the area
      if (!before) this.drawn.add(node.id);
      this.known.set(node.id, node);
      this.grid.set(node.id, cardBox(node, widthOf, heightOf));
      this.dirty = true;
    }
    if (seen.size !== this.known.size) {
      for (const id of [...this.known.keys()]) {
        if (seen.has(id)) continue;
        this.known.delete(id);
        this.grid.delete(id);
        this.drawn.delete(id);
        this.dirty = true;
      }
    }
  }

  /** The card sizes changed (node scale): every box is filed again. */
  refileAll(widthOf: NodeSizeOf, heightOf: NodeSizeOf): void {
    for (const [id, node] of this.known) this.grid.set(id, cardBox(node, widthOf, heightOf));
    this.dirty = true;
  }

  /** A card not filed yet is drawn until the next update decides. */
  isDrawn(id: string): boolean {
    return !this.culling || !this.known.has(id) || this.drawn.has(id);
  }

  get hasPending(): boolean {
    return this.pending.length > 0;
  }

  /** The view moved or the pinned cards changed. */
  update(view: CullView, pinned: ReadonlySet<string>): CullChanges {
    if (!isCullableView(view)) return this.drawEverything();
    const pinsChanged = !sameIds(pinned, this.pinned);
    this.pinned = pinned;
    const viewBox = viewWorldBox(view);
    const recompute =
      !this.culling ||
      this.dirty ||
      pinsChanged ||
      !this.area ||
      !boxContains(this.area, viewBox) ||
      viewBox.right - viewBox.left < this.areaViewWidth * CULLING.shrinkRecompute;
    if (recompute) return this.recompute(view);
    return this.showInView(view);
  }

  /** Shows the next few cards of the area that are not drawn yet. */
  revealStep(count: number = CULLING.revealPerFrame): string[] {
    const shown: string[] = [];
    while (shown.length < count && this.pending.length > 0) {
      const id = this.pending.shift()!;
      if (this.drawn.has(id) || !this.known.has(id)) continue;
      this.drawn.add(id);
      shown.push(id);
    }
    return shown;
  }

  private drawEverything(): CullChanges {
    const wasCulling = this.culling;
    this.culling = false;
    this.area = null;
    this.pending = [];
    if (!wasCulling) return NO_CHANGES;
    const show = [...this.known.keys()].filter((id) => !this.drawn.has(id));
    for (const id of show) this.drawn.add(id);
    return { show, hide: [] };
  }

  private recompute(view: CullView): CullChanges {
    const wasCulling = this.culling;
    this.culling = true;
    this.dirty = false;
    const area = cullArea(view);
    this.area = area;
    this.areaViewWidth = (area.right - area.left) / (1 + 2 * CULLING.areaMargin);
    const wanted = this.grid.query(area);
    for (const id of this.pinned) if (this.known.has(id)) wanted.add(id);
    const near = viewWorldBox(view, CULLING.viewSlackPx);
    const show: string[] = [];
    const hide: string[] = [];
    // before the first view every card was drawn: those outside the area are hidden once
    const previous = wasCulling ? this.drawn : new Set(this.known.keys());
    for (const id of previous) if (!wanted.has(id)) hide.push(id);
    for (const id of hide) this.drawn.delete(id);
    if (!wasCulling) for (const id of this.known.keys()) if (wanted.has(id)) this.drawn.add(id);
    const later: Array<{ id: string; distance: number }> = [];
    const centreX = (near.left + near.right) / 2;
    const centreY = (near.top + near.bottom) / 2;
    for (const id of wanted) {
      if (this.drawn.has(id)) continue;
      const box = this.grid.boxOf(id)!;
      if (this.pinned.has(id) || boxesMeet(box, near)) {
        this.drawn.add(id);
        show.push(id);
      } else {
        const dx = (box.left + box.right) / 2 - centreX;
        const dy = (box.top + box.bottom) / 2 - centreY;
        later.push({ id, distance: dx * dx + dy * dy });
      }
    }
    later.sort((a, b) => a.distance - b.distance);
    this.pending = later.map((each) => each.id);
    return { show, hide };
  }

  /** Between recomputes: a waiting card that has come into view is shown now, not in its turn. */
  private showInView(view: CullView): CullChanges {
    if (this.pending.length === 0) return NO_CHANGES;
    const near = viewWorldBox(view, CULLING.viewSlackPx);
    const show: string[] = [];
    const rest: string[] = [];
    for (const id of this.pending) {
      const box = this.grid.boxOf(id);
      if (!box || this.drawn.has(id)) continue;
      if (boxesMeet(box, near)) {
        this.drawn.add(id);
        show.push(id);
      } else rest.push(id);
    }
    this.pending = rest;
    return show.length === 0 ? NO_CHANGES : { show, hide: [] };
  }
}

function sameIds(a: ReadonlySet<string>, b: ReadonlySet<string>): boolean {
  if (a === b) return true;
  if (a.size !== b.size) return false;
  for (const id of a) if (!b.has(id)) return false;
  return true;
}
