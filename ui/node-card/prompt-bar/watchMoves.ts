// Something drawn beside a card part must follow it when the part moves without a redraw of its
// own: the view's pan and zoom and the card's place are styles of the elements above it, and an
// inner container can scroll.

/** Calls `moved` when an element above `element` changes its style or anything scrolls; returns the stop. */
export function watchMovesAbove(element: Element, moved: () => void): () => void {
  const styles = new MutationObserver(moved);
  for (let above = element.parentElement; above && above !== document.body; above = above.parentElement) {
    styles.observe(above, { attributes: true, attributeFilter: ['style'] });
  }
  document.addEventListener('scroll', moved, true);
  return () => {
    styles.disconnect();
    document.removeEventListener('scroll', moved, true);
  };
}
