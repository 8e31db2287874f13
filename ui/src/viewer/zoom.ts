// Zoom factors, page and zoom entries, the render window and the current-page rule: the
// viewer's arithmetic, kept free of the DOM.

export const MIN_SCALE = 0.5;
export const MAX_SCALE = 3;
export const ZOOM_STEP = 0.25;
export const WHEEL_FACTOR = 0.0025;
export const WINDOW_RADIUS = 3;
/** Space left and right of the pages (24 px each side). */
export const PAGE_WELL_TOTAL = 48;
/** Width assumed when the pane cannot be measured. */
export const FALLBACK_WIDTH = 800;
export const BOTTOM_TOLERANCE = 10;
export const JUMP_OFFSET = 16;
export const SAVE_DELAY_MS = 500;
export const SUPPRESS_MS = 700;
export const ANCHOR_THRESHOLD = 0.5;
export const ZOOM_PRESETS = [50, 75, 100, 125, 150, 200, 300] as const;

export function clampScale(s: number): number {
  return Math.min(MAX_SCALE, Math.max(MIN_SCALE, s));
}

function round(n: number, digits: number): number {
  const f = 10 ** digits;
  return Math.round(n * f) / f;
}

export function zoomIn(s: number): number {
  return round(Math.min(MAX_SCALE, s + ZOOM_STEP), 2);
}

export function zoomOut(s: number): number {
  return round(Math.max(MIN_SCALE, s - ZOOM_STEP), 2);
}

/** The factor after one Ctrl+wheel event. */
export function wheelZoom(s: number, deltaY: number): number {
  return clampScale(round(s * Math.exp(-deltaY * WHEEL_FACTOR), 3));
}

/** The fit-to-width factor for a pane width and page 1's width at factor 1. */
export function fitScale(paneWidth: number | null | undefined, pageWidth: number): number {
  const w = paneWidth && paneWidth > 0 ? paneWidth : FALLBACK_WIDTH;
  return clampScale((w - PAGE_WELL_TOTAL) / pageWidth);
}

/** A decimal integer from the entry's leading digits, or null. */
export function leadingInt(text: string): number | null {
  const m = /^\s*(\d+)/.exec(text);
  return m ? parseInt(m[1], 10) : null;
}

/** The page an entry jumps to, or null to restore the shown page. */
export function pageEntry(text: string, numPages: number): number | null {
  const n = leadingInt(text);
  return n !== null && n >= 1 && n <= numPages ? n : null;
}

/** The factor a zoom entry in percent sets, or null to apply nothing. */
export function zoomEntry(text: string): number | null {
  const n = leadingInt(text);
  if (n === null || n < 10 || n > 300) return null;
  return clampScale(n / 100);
}

export interface RenderWindow {
  start: number;
  end: number;
}

export const EMPTY_WINDOW: RenderWindow = { start: 0, end: -1 };

/** Pages (0-based, inclusive) that hold canvases around the 1-based current page. */
export function renderWindow(current: number, numPages: number): RenderWindow {
  if (numPages <= 0) return EMPTY_WINDOW;
  const c = Math.min(Math.max(current, 1), numPages) - 1;
  return { start: Math.max(0, c - WINDOW_RADIUS), end: Math.min(numPages - 1, c + WINDOW_RADIUS) };
}

export function inWindow(w: RenderWindow, i: number): boolean {
  return i >= w.start && i <= w.end;
}

/** Pages leaving and entering when the window moves. */
export function windowChange(prev: RenderWindow, next: RenderWindow): { leave: number[]; enter: number[] } {
  const leave: number[] = [];
  const enter: number[] = [];
  for (let i = prev.start; i <= prev.end; i++) if (!inWindow(next, i)) leave.push(i);
  for (let i = next.start; i <= next.end; i++) if (!inWindow(prev, i)) enter.push(i);
  return { leave, enter };
}

/**
 * The current page (1-based) from the scroll state and each page's top and height within the
 * scrolled content: the last page at the bottom, else the page whose centre is nearest to the
 * middle of the visible band (the earlier one on a tie).
 */
export function currentPageAt(
  scrollTop: number,
  clientHeight: number,
  scrollHeight: number,
  numPages: number,
  top: (i: number) => number,
  height: (i: number) => number,
): number {
  if (numPages <= 0) return 1;
  if (scrollTop + clientHeight >= scrollHeight - BOTTOM_TOLERANCE) return numPages;
  const mid = scrollTop + clientHeight / 2;
  // Centres grow with the index: find the first page whose centre is at or below the middle.
  let lo = 0;
  let hi = numPages - 1;
  while (lo < hi) {
    const m = (lo + hi) >> 1;
    if (top(m) + height(m) / 2 < mid) lo = m + 1;
    else hi = m;
  }
  let best = lo;
  if (lo > 0) {
    const dPrev = Math.abs(top(lo - 1) + height(lo - 1) / 2 - mid);
    const dHere = Math.abs(top(lo) + height(lo) / 2 - mid);
    if (dPrev <= dHere) best = lo - 1;
  }
  return best + 1;
}

/** Pixels per canvas at most: high zoom on a dense screen lowers the backing scale instead. */
export const MAX_CANVAS_PIXELS = 2 ** 23;
/** Longest canvas side browsers draw reliably. */
export const MAX_CANVAS_SIDE = 16384;

/** The backing scale of a page's canvases: the device pixel ratio, capped by size. */
export function backingScale(cssWidth: number, cssHeight: number, dpr: number): number {
  let r = dpr > 0 && Number.isFinite(dpr) ? dpr : 1;
  const area = cssWidth * cssHeight;
  if (area > 0 && area * r * r > MAX_CANVAS_PIXELS) r = Math.sqrt(MAX_CANVAS_PIXELS / area);
  const side = Math.max(cssWidth, cssHeight);
  if (side > 0 && side * r > MAX_CANVAS_SIDE) r = MAX_CANVAS_SIDE / side;
  return r;
}
