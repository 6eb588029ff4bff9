// The minimap's layout: which world rectangle it shows, its scale, and the way back from a map
// point to the pan that centres it.
import {
  getNodesBounds,
  stagePoint,
  usableZoom,
  worldPoint,
  type StagePoint,
  type StageSize,
  type WorldPoint,
} from '../../canvas/geometry';
import type { CanvasNode } from '../../canvas/model';
import type { NodeSizeOf } from '../../canvas/nodeSize';

export const MINIMAP_MARGIN = 60;
export const MINIMAP_DEFAULT_SIZE = { width: 180, height: 120 } as const;
/** A drawn node is never smaller than this, so a far zoom-out still shows it. */
export const MINIMAP_MIN_NODE_SIZE = 4;

export interface MapRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface MinimapLayout {
  view: MapRect;
  world: MapRect;
  scale: number;
  /** Map pixels left and above the centred drawing. */
  offsetX: number;
  offsetY: number;
  /** The view rectangle is drawn only when some node lies partly outside it. */
  showView: boolean;
}

const finite = (value: number) => (Number.isFinite(value) ? value : 0);

export function minimapLayout(options: {
  nodes: readonly CanvasNode[];
  pan: StagePoint;
  zoom: number;
  stage: StageSize;
  mapWidth: number;
  mapHeight: number;
  getNodeWidth: NodeSizeOf;
  getNodeHeight: NodeSizeOf;
}): MinimapLayout {
  const { nodes, pan, stage, mapWidth, mapHeight, getNodeWidth, getNodeHeight } = options;
  const zoom = usableZoom(options.zoom);
  const view: MapRect = {
    x: -finite(pan.x) / zoom,
    y: -finite(pan.y) / zoom,
    width: finite(stage.width) / zoom,
    height: finite(stage.height) / zoom,
  };
  const bounds = getNodesBounds(nodes, getNodeWidth, getNodeHeight);
  const outside =
    !!bounds &&
    (bounds.left < view.x ||
      bounds.top < view.y ||
      bounds.right > view.x + view.width ||
      bounds.bottom > view.y + view.height);
  let left = view.x;
  let top = view.y;
  let right = view.x + view.width;
  let bottom = view.y + view.height;
  if (outside && bounds) {
    left = Math.min(left, bounds.left);
    top = Math.min(top, bounds.top);
    right = Math.max(right, bounds.right);
    bottom = Math.max(bottom, bounds.bottom);
  }
  const world: MapRect = {
    x: left - MINIMAP_MARGIN,
    y: top - MINIMAP_MARGIN,
    width: right - left + 2 * MINIMAP_MARGIN,
    height: bottom - top + 2 * MINIMAP_MARGIN,
  };
  const scale = Math.min(mapWidth / (world.width || 1), mapHeight / (world.height || 1));
  const usableScale = Number.isFinite(scale) && scale > 0 ? scale : 1;
  return {
    view,
    world,
    scale: usableScale,
    offsetX: (mapWidth - world.width * usableScale) / 2,
    offsetY: (mapHeight - world.height * usableScale) / 2,
    showView: outside,
  };
}

/** A world rectangle in map pixels. */
export function toMapRect(layout: MinimapLayout, rect: MapRect): MapRect {
  return {
    x: layout.offsetX + (rect.x - layout.world.x) * layout.scale,
    y: layout.offsetY + (rect.y - layout.world.y) * layout.scale,
    width: rect.width * layout.scale,
    height: rect.height * layout.scale,
  };
}

/** A point in map pixels (the drawing's own, before any scaling) as a world point. */
export function mapPointToWorld(layout: MinimapLayout, mapX: number, mapY: number): WorldPoint {
  return worldPoint(
    layout.world.x + (mapX - layout.offsetX) / layout.scale,
    layout.world.y + (mapY - layout.offsetY) / layout.scale,
  );
}

/** The pan that puts the world point at the middle of the stage. */
export function panCentredOn(point: WorldPoint, zoom: number, stage: StageSize): StagePoint {
  return stagePoint(-point.x * zoom + stage.width / 2, -point.y * zoom + stage.height / 2);
}

/**
 * The map pixel under a client point. The map may be drawn scaled (the bottom-left group), so the
 * pointer goes through the element's own rendered box, not the drawing's nominal size.
 */
export function clientToMapPixel(
  client: { x: number; y: number },
  rect: { left: number; top: number; width: number; height: number },
  mapWidth: number,
  mapHeight: number,
): { x: number; y: number } {
  const sx = rect.width > 0 ? mapWidth / rect.width : 1;
  const sy = rect.height > 0 ? mapHeight / rect.height : 1;
  return { x: (client.x - rect.left) * sx, y: (client.y - rect.top) * sy };
}
