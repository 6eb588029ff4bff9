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
  // a box in a scrolling or clipping container is drawn only where the container shows it: the
  // part that is left, or null when it is scrolled out whole (reachable by scrolling)
  const drawnPart = (element, box) => {
    let left = box.left, top = box.top, right = box.right, bottom = box.bottom;
    for (let at = element.parentElement; at; at = at.parentElement) {
      const style = getComputedStyle(at);
      if (!/(auto|scroll|hidden|clip)/.test(style.overflowX + ' ' + style.overflowY)) continue;
      const clip = at.getBoundingClientRect();
      left = Math.max(left, clip.left); top = Math.max(top, clip.top);
      right = Math.min(right, clip.right); bottom = Math.min(bottom, clip.bottom);
      if (right <= left + 1 || bottom <= top + 1) return null;
    }
    return { left, top, right, bottom, width: right - left, height: bottom - top };
  };
  // the scale an element is drawn at, read from its nearest block-sized box: an inline box's
  // offsetWidth is rounded to whole pixels, which reads as a scale a few hundredths off
  const scaleOf = (element) => {
    for (let at = element; at; at = at.parentElement) {
      if (at instanceof HTMLElement && at.offsetWidth >= 100) return at.getBoundingClientRect().width / at.offsetWidth;
    }
    return 1;
  };
  for (const selector of selectors) {
    const roots = [...document.querySelectorAll(selector)];
    if (roots.length === 0) problems.push(selector + ': not shown');
    for (const root of roots) {
      for (const element of [root, ...root.querySelectorAll('*')]) {
        if (!shown(element)) continue;
        const full = element.getBoundingClientRect();
        const box = drawnPart(element, full);
        if (!box) continue;
        const where = Math.round(box.left) + ',' + Math.round(box.top) + ' ' + Math.round(box.width) + 'x' + Math.round(box.height);
        if (box.left < -0.5 || box.top < -0.5 || box.right > width + 0.5 || box.bottom > height + 0.5)
          problems.push(selector + ': ' + name(element) + ' leaves the window at ' + where);
        const hasText = [...element.childNodes].some((node) => node.nodeType === 3 && node.textContent.trim() !== '');
        if (hasText) {
          const drawn = parseFloat(getComputedStyle(element).fontSize) * scaleOf(element);
          if (drawn < MIN_TEXT) problems.push(selector + ': ' + name(element) + ' text drawn at ' + drawn.toFixed(1) + ' px');
        }
        if (element.tagName === 'BUTTON') {
          if (full.width < MIN_BUTTON || full.height < MIN_BUTTON)
            problems.push(selector + ': button ' + name(element) + ' is ' + Math.round(full.width) + 'x' + Math.round(full.height));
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
