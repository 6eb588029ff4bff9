// The minimap: every node as a small box, the view's rectangle when something lies outside it;
// pressing or dragging on it moves the view there.
import { useLayoutEffect, useRef, type MouseEvent, type RefObject } from 'react';
import type { StagePoint, StageSize, WorldPoint } from '../../canvas/geometry';
import { hasFinitePosition, safeSize } from '../../canvas/geometry';
import type { CanvasNode } from '../../canvas/model';
import type { NodeSizeOf } from '../../canvas/nodeSize';
import { TEST_IDS } from '../../foundation/testIds';
import {
  clientToMapPixel,
  mapPointToWorld,
  MINIMAP_DEFAULT_SIZE,
  MINIMAP_MIN_NODE_SIZE,
  minimapLayout,
  toMapRect,
  type MinimapLayout,
} from './minimap';

export interface MinimapProps {
  nodes: readonly CanvasNode[];
  pan: StagePoint;
  scale: number;
  canvasRef: RefObject<HTMLElement | null>;
  /** Receives the world point to centre the view on. */
  onNavigate(point: WorldPoint): void;
  mapWidth?: number;
  mapHeight?: number;
  isLight: boolean;
  getNodeWidth: NodeSizeOf;
  getNodeHeight: NodeSizeOf;
}

const COLORS = {
  light: { fill: '#f4f4f5', node: '#d4d4d8', nodeStroke: '#a1a1aa', view: '#71717a' },
  dark: { fill: '#18181b', node: '#3f3f46', nodeStroke: '#52525b', view: '#ffffff' },
} as const;

function stageSizeOf(canvas: HTMLElement | null): StageSize {
  if (canvas) {
    const rect = canvas.getBoundingClientRect();
    if (rect.width > 0 && rect.height > 0) return { width: rect.width, height: rect.height };
  }
  return { width: window.innerWidth, height: window.innerHeight };
}

function drawMinimap(
  context: CanvasRenderingContext2D,
  layout: MinimapLayout,
  props: MinimapProps,
  width: number,
  height: number,
) {
  const colors = props.isLight ? COLORS.light : COLORS.dark;
  context.clearRect(0, 0, width, height);
  context.fillStyle = colors.fill;
  context.fillRect(0, 0, width, height);
  context.fillStyle = colors.node;
  context.strokeStyle = colors.nodeStroke;
  context.lineWidth = 0.8;
  for (const node of props.nodes) {
    if (!hasFinitePosition(node)) continue;
    const nodeWidth = safeSize(props.getNodeWidth(node));
    const nodeHeight = safeSize(props.getNodeHeight(node));
    const rect = toMapRect(layout, {
      x: node.x - nodeWidth / 2,
      y: node.y - nodeHeight / 2,
      width: nodeWidth,
      height: nodeHeight,
    });
    context.beginPath();
    context.roundRect(
      rect.x,
      rect.y,
      Math.max(MINIMAP_MIN_NODE_SIZE, rect.width),
      Math.max(MINIMAP_MIN_NODE_SIZE, rect.height),
      2,
    );
    context.fill();
    context.stroke();
  }
  if (layout.showView) {
    const view = toMapRect(layout, layout.view);
    context.setLineDash([4, 4]);
    context.lineWidth = 1.5;
    context.strokeStyle = colors.view;
    context.strokeRect(view.x, view.y, view.width, view.height);
    context.setLineDash([]);
  }
}

export function Minimap(props: MinimapProps) {
  const { nodes, pan, scale, canvasRef, onNavigate, getNodeWidth, getNodeHeight } = props;
  const mapWidth = props.mapWidth ?? MINIMAP_DEFAULT_SIZE.width;
  const mapHeight = props.mapHeight ?? MINIMAP_DEFAULT_SIZE.height;
  const mapRef = useRef<HTMLCanvasElement>(null);
  const layoutRef = useRef<MinimapLayout | null>(null);
  const pressed = useRef(false);

  // redrawn on every render: the map follows every pan, zoom and node change
  useLayoutEffect(() => {
    const canvas = mapRef.current;
    const layout = minimapLayout({
      nodes,
      pan,
      zoom: scale,
      stage: stageSizeOf(canvasRef.current),
      mapWidth,
      mapHeight,
      getNodeWidth,
      getNodeHeight,
    });
    layoutRef.current = layout;
    const context = canvas?.getContext?.('2d');
    if (context) drawMinimap(context, layout, props, mapWidth, mapHeight);
  });

  const navigate = (event: MouseEvent<HTMLCanvasElement>) => {
    const layout = layoutRef.current;
    if (!layout) return;
    const pixel = clientToMapPixel(
      { x: event.clientX, y: event.clientY },
      event.currentTarget.getBoundingClientRect(),
      mapWidth,
      mapHeight,
    );
    onNavigate(mapPointToWorld(layout, pixel.x, pixel.y));
  };

  return (
    <div
      data-testid={TEST_IDS.canvasMinimap}
      className="overflow-hidden"
      // its own size: stretched to the wider toolbar below, the map filled only part of its box
      style={{ borderRadius: 12, border: '1px solid rgba(255,255,255,0.09)', alignSelf: 'flex-start' }}
    >
      <canvas
        ref={mapRef}
        width={mapWidth}
        height={mapHeight}
        style={{ display: 'block', width: mapWidth, height: mapHeight, cursor: 'crosshair' }}
        onMouseDown={(event) => {
          pressed.current = true;
          navigate(event);
        }}
        onMouseMove={(event) => {
          if (pressed.current) navigate(event);
        }}
        onMouseUp={() => {
          pressed.current = false;
        }}
        onMouseLeave={() => {
          pressed.current = false;
        }}
      />
    </div>
  );
}
