// The world layer sets 1 / zoom as a CSS variable; card parts that stay screen-sized read it there,
// so a zoom step changes one style on the layer and redraws no card.
export const INVERSE_ZOOM_VARIABLE = '--zelk-inverse-zoom';
export const INVERSE_ZOOM = `var(${INVERSE_ZOOM_VARIABLE}, 1)`;
