// Pure canvas geometry: coordinate spaces, view, bounds, hit tests, edge curve, snapping, arranging.
export * from './space';
export * from './viewport';
export * from './bounds';
export * from './edgeCurve';
export * from './edgeEnds';
export * from './hitTest';
export * from './snapping';
export * from './arrange';
