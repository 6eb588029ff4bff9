// The legibility rules of the chrome, as one script run in the page: every visible text is at least
// 11 CSS px as drawn (its font size times the scale it is drawn at), every button at least
// 24 × 24 and on top where it is drawn, and every box inside the window. Shared by the desktop and
// the browser suites; answers one line per broken rule.

export const MIN_TEXT_PX = 11;
export const MIN_BUTTON_PX = 24;

/** Run with the selectors of the pieces to check as its one argument; returns the problems found. */
export const LEGIBILITY_AUDIT = `
  const selectors = arguments[0];
  const MIN_TEXT = ${MIN_TEXT_PX} - 0.05;
  const MIN_BUTTON = ${MIN_BUTTON_PX} - 0.05;
  const width = window.innerWidth;
  const height = window.innerHeight;
  const problems = [];
  const name = (element) => {
    const label =
      element.getAttribute('data-testid') || element.getAttribute('aria-label') || element.getAttribute('title') ||
      element.tagName.toLowerCase();
    return label + ' "' + (element.textContent || '').trim().slice(0, 24) + '"';
  };
  const shown = (element) => {
    const box = element.getBoundingClientRect();
    if (box.width === 0 || box.height === 0) return false;
    for (let at = element; at; at = at.parentElement) {
      const style = getComputedStyle(at);
      if (style.display === 'none' || style.visibility === 'hidden' || Number(style.opacity) === 0) return false;
    }
    return true;
  };
  // a box scrolled out of its container is reachable by scrolling, not drawn where it lies
  const scrolledAway = (element, box) => {
    for (let at = element.parentElement; at; at = at.parentElement) {
      const style = getComputedStyle(at);
      if (!/(auto|scroll|hidden)/.test(style.overflowX + ' ' + style.overflowY)) continue;
      const clip = at.getBoundingClientRect();
      if (box.bottom <= clip.top + 1 || box.top >= clip.bottom - 1 || box.right <= clip.left + 1 || box.left >= clip.right - 1)
        return true;
    }
    return false;
  };
  for (const selector of selectors) {
    const roots = [...document.querySelectorAll(selector)];
    if (roots.length === 0) problems.push(selector + ': not shown');
    for (const root of roots) {
      for (const element of [root, ...root.querySelectorAll('*')]) {
        if (!shown(element)) continue;
        const box = element.getBoundingClientRect();
        if (scrolledAway(element, box)) continue;
        const where = Math.round(box.left) + ',' + Math.round(box.top) + ' ' + Math.round(box.width) + 'x' + Math.round(box.height);
        if (box.left < -0.5 || box.top < -0.5 || box.right > width + 0.5 || box.bottom > height + 0.5)
          problems.push(selector + ': ' + name(element) + ' leaves the window at ' + where);
        const hasText = [...element.childNodes].some((node) => node.nodeType === 3 && node.textContent.trim() !== '');
        if (hasText) {
          const scale = element instanceof HTMLElement && element.offsetWidth > 0 ? box.width / element.offsetWidth : 1;
          const drawn = parseFloat(getComputedStyle(element).fontSize) * scale;
          if (drawn < MIN_TEXT) problems.push(selector + ': ' + name(element) + ' text drawn at ' + drawn.toFixed(1) + ' px');
        }
        if (element.tagName === 'BUTTON') {
          if (box.width < MIN_BUTTON || box.height < MIN_BUTTON)
            problems.push(selector + ': button ' + name(element) + ' is ' + where);
          const x = Math.min(width - 1, Math.max(0, box.left + box.width / 2));
          const y = Math.min(height - 1, Math.max(0, box.top + box.height / 2));
          const hit = document.elementFromPoint(x, y);
          if (!hit || !(element === hit || element.contains(hit)))
            problems.push(selector + ': button ' + name(element) + ' is covered by ' + (hit ? name(hit) : 'nothing'));
        }
      }
    }
  }
  return problems;`;
