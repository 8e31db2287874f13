// The page column of one viewer pane: one wrapper per page in the scroll container, canvases and a
// text layer only for the pages near the current one, page heights estimated until a page is
// rendered, and a render counter per page so that a render overtaken by a newer one is dropped.
// Plain DOM on purpose: heights and scroll offsets change together, in one place, synchronously.
import type { PageViewport } from "pdfjs-dist";
import {
  ANCHOR_THRESHOLD,
  backingScale,
  currentPageAt,
  EMPTY_WINDOW,
  inWindow,
  JUMP_OFFSET,
  renderWindow,
  windowChange,
  type RenderWindow,
} from "./zoom";

export interface RenderTaskLike {
  promise: Promise<unknown>;
  cancel(): void;
}

export interface PageLike {
  getViewport(opts: { scale: number }): PageViewport;
  render(params: {
    canvas: HTMLCanvasElement;
    canvasContext: CanvasRenderingContext2D;
    viewport: PageViewport;
    transform?: number[];
  }): RenderTaskLike;
}

export interface DocLike {
  numPages: number;
  getPage(n: number): Promise<PageLike>;
}

export interface TextLayerLike {
  render(): Promise<unknown>;
  cancel(): void;
}

/** The elements of a page inside the render window. */
export interface PageLayers {
  page: HTMLCanvasElement;
  highlight: HTMLCanvasElement;
  drawing: HTMLCanvasElement;
  /** Holder of the text-box layer; it takes no box of its own (display: contents). */
  textBoxHost: HTMLDivElement;
  text: HTMLDivElement;
}

export interface PageColumnOptions {
  container: HTMLDivElement;
  doc: DocLike;
  scale: number;
  /** Page 1 at factor 1, for pages never rendered. */
  firstPageSize: { width: number; height: number };
  devicePixelRatio(): number;
  buildTextLayer(page: PageLike, container: HTMLDivElement, viewport: PageViewport): TextLayerLike;
  /** A viewport was set or dropped, or the window moved. */
  onLayersChanged(): void;
  /** The page's render finished: paint its highlight and drawing layers. */
  paintLayers(index: number): void;
}

/** Page renders running at once; the engine's worker serves them in order anyway. */
const MAX_ACTIVE_RENDERS = 1;

interface Tasks {
  render: RenderTaskLike | null;
  text: TextLayerLike | null;
}

export class PageColumn {
  readonly numPages: number;
  readonly wrappers: HTMLDivElement[] = [];
  private readonly layers: (PageLayers | null)[];
  private readonly viewports: (PageViewport | null)[];
  private readonly heights: (number | null)[];
  private readonly widths: (number | null)[];
  private readonly generations: number[];
  /** Backing size of each rendered page's canvases. */
  private readonly backing: ({ width: number; height: number } | null)[];
  /** Annotation canvases that were handed to a painter; the others hold no pixels. */
  private readonly claimed: Set<HTMLCanvasElement> = new Set();
  private readonly tasks: Tasks[];
  private win: RenderWindow = EMPTY_WINDOW;
  private zoom: number;
  private prevZoom: number;
  private estHeight: number;
  private estWidth: number;
  private destroyed = false;
  /** Pages waiting to be drawn, with the generation they were asked under. */
  private readonly pending = new Map<number, number>();
  private active = 0;
  private current = 0;
  /** Renders started, and when each page's canvas was last drawn (performance.now), for tests and the benchmark. */
  renderCount = 0;
  readonly drawnAt = new Map<number, number>();

  constructor(private readonly o: PageColumnOptions) {
    this.numPages = o.doc.numPages;
    const n = this.numPages;
    this.layers = new Array(n).fill(null);
    this.viewports = new Array(n).fill(null);
    this.heights = new Array(n).fill(null);
    this.widths = new Array(n).fill(null);
    this.generations = new Array(n).fill(0);
    this.backing = new Array(n).fill(null);
    this.tasks = Array.from({ length: n }, () => ({ render: null, text: null }));
    this.zoom = this.prevZoom = o.scale;
    this.estHeight = o.firstPageSize.height * o.scale;
    this.estWidth = o.firstPageSize.width * o.scale;
    const frag = document.createDocumentFragment();
    for (let i = 0; i < n; i++) {
      const w = document.createElement("div");
      w.className = "pdf-page-wrap";
      w.dataset.page = String(i + 1);
      w.style.height = `${this.estHeight}px`;
      w.style.width = `${this.estWidth}px`;
      frag.appendChild(w);
      this.wrappers.push(w);
    }
    o.container.replaceChildren(frag);
  }

  get scale(): number {
    return this.zoom;
  }

  get window(): RenderWindow {
    return this.win;
  }

  viewport(i: number): PageViewport | null {
    return this.viewports[i] ?? null;
  }

  layersOf(i: number): PageLayers | null {
    return this.layers[i] ?? null;
  }

  generation(i: number): number {
    return this.generations[i];
  }

  /** Pages that hold layers now, in page order (0-based). */
  windowPages(): number[] {
    const out: number[] = [];
    for (let i = this.win.start; i <= this.win.end; i++) out.push(i);
    return out;
  }

  heightOf(i: number): number {
    return this.heights[i] ?? this.estHeight;
  }

  /** Moves the render window around the 1-based current page. */
  setCurrentPage(page: number): void {
    if (this.destroyed) return;
    this.current = Math.min(Math.max(page, 1), Math.max(this.numPages, 1)) - 1;
    const next = renderWindow(page, this.numPages);
    if (next.start === this.win.start && next.end === this.win.end) return;
    const { leave, enter } = windowChange(this.win, next);
    this.win = next;
    for (const i of leave) {
      this.cancel(i);
      this.generations[i]++;
      this.dropLayers(i);
    }
    for (const i of enter) {
      this.generations[i]++;
      this.makeLayers(i);
    }
    this.o.onLayersChanged();
    for (const i of enter) this.pending.set(i, this.generations[i]);
    this.pump();
  }

  /**
   * Asks for page i to be drawn under its current generation. Pages are drawn one at a time,
   * the one nearest the current page first, so the page being read is never kept waiting
   * behind its neighbours.
   */
  private pump(): void {
    while (!this.destroyed && this.active < MAX_ACTIVE_RENDERS && this.pending.size > 0) {
      let best = -1;
      let bestDistance = Infinity;
      for (const i of this.pending.keys()) {
        const d = Math.abs(i - this.current);
        // On a tie the page after wins: reading goes forward more often than back.
        if (d < bestDistance || (d === bestDistance && i > best)) {
          best = i;
          bestDistance = d;
        }
      }
      const g = this.pending.get(best)!;
      this.pending.delete(best);
      if (g !== this.generations[best]) continue;
      this.active++;
      void this.renderPage(best, g).finally(() => {
        this.active--;
        this.pump();
      });
    }
  }

  /**
   * Applies a zoom factor. The document point at `anchor` (container coordinates; the middle of
   * the view when absent) stays where it is on screen.
   */
  setScale(next: number, anchor?: { x: number; y: number }): void {
    if (this.destroyed || next === this.zoom) return;
    const c = this.o.container;
    const ax = anchor?.x ?? c.clientWidth / 2;
    const ay = anchor?.y ?? c.clientHeight / 2;
    const docY = c.scrollTop + ay;
    const docX = c.scrollLeft + ax;
    const k = this.pageAtOffset(docY);
    const kTop = this.wrappers[k]?.offsetTop ?? 0;
    const kHeight = this.heightOf(k);
    const frac = kHeight > 0 ? (docY - kTop) / kHeight : 0;

    const ratio = next / this.prevZoom;
    this.zoom = next;
    this.prevZoom = next;
    this.estHeight *= ratio;
    this.estWidth *= ratio;
    for (let i = 0; i < this.numPages; i++) {
      const h = this.heights[i];
      const w = this.widths[i];
      if (h !== null) this.heights[i] = h * ratio;
      if (w !== null) this.widths[i] = w * ratio;
      const style = this.wrappers[i].style;
      style.height = `${this.heights[i] ?? this.estHeight}px`;
      style.width = `${this.widths[i] ?? this.estWidth}px`;
      if (!inWindow(this.win, i)) this.viewports[i] = null;
    }
    // The old pixels stretched to the new size stand in until each page is drawn again.
    for (let i = this.win.start; i <= this.win.end; i++) {
      const l = this.layers[i];
      if (!l) continue;
      const w = `${this.widths[i] ?? this.estWidth}px`;
      const h = `${this.heights[i] ?? this.estHeight}px`;
      for (const canvas of [l.page, l.highlight, l.drawing]) {
        canvas.style.width = w;
        canvas.style.height = h;
      }
    }
    c.scrollTop = (this.wrappers[k]?.offsetTop ?? 0) + frac * this.heightOf(k) - ay;
    c.scrollLeft = docX * ratio - ax;

    for (let i = this.win.start; i <= this.win.end; i++) {
      this.cancel(i);
      this.generations[i]++;
      this.pending.set(i, this.generations[i]);
    }
    this.pump();
    this.o.onLayersChanged();
  }

  /** The page (0-based) whose box holds a content offset, by its wrapper's position. */
  private pageAtOffset(y: number): number {
    let lo = 0;
    let hi = this.numPages - 1;
    while (lo < hi) {
      const m = (lo + hi + 1) >> 1;
      if (this.wrappers[m].offsetTop <= y) lo = m;
      else hi = m - 1;
    }
    return lo;
  }

  /** The current page (1-based) after the container's scroll state. */
  currentPageFromScroll(): number {
    const c = this.o.container;
    return currentPageAt(
      c.scrollTop,
      c.clientHeight,
      c.scrollHeight,
      this.numPages,
      (i) => this.wrappers[i].offsetTop,
      (i) => this.heightOf(i),
    );
  }

  /** Scrolls so that the page's top sits just below the container's top; false without it. */
  jumpTo(page: number, smooth: boolean): boolean {
    const w = this.wrappers[page - 1];
    if (!w || this.destroyed) return false;
    this.o.container.scrollTo({ top: w.offsetTop - JUMP_OFFSET, behavior: smooth ? "smooth" : "instant" });
    return true;
  }

  private makeLayers(i: number): void {
    const canvas = (cls: string) => {
      const c = document.createElement("canvas");
      c.className = cls;
      // No pixels until the page is drawn (annotation canvases: until painted on).
      c.width = 0;
      c.height = 0;
      return c;
    };
    const l: PageLayers = {
      page: canvas("page-canvas"),
      highlight: canvas("hl-canvas"),
      drawing: canvas("drawing-canvas"),
      textBoxHost: document.createElement("div"),
      text: document.createElement("div"),
    };
    l.textBoxHost.className = "text-box-host";
    l.text.className = "textLayer";
    this.wrappers[i].replaceChildren(l.page, l.highlight, l.drawing, l.textBoxHost, l.text);
    this.layers[i] = l;
  }

  private dropLayers(i: number): void {
    const l = this.layers[i];
    this.layers[i] = null;
    this.viewports[i] = null;
    this.backing[i] = null;
    if (!l) return;
    this.claimed.delete(l.highlight);
    this.claimed.delete(l.drawing);
    // Zero-sized canvases hand their pixel memory back at once rather than at collection.
    for (const c of [l.page, l.highlight, l.drawing]) {
      c.width = 0;
      c.height = 0;
    }
    this.wrappers[i].replaceChildren();
  }

  private cancel(i: number): void {
    this.pending.delete(i);
    const t = this.tasks[i];
    try {
      t.render?.cancel();
    } catch {
      // already settled
    }
    try {
      t.text?.cancel();
    } catch {
      // already settled
    }
    t.render = null;
    t.text = null;
  }

  /** Renders page i (0-based) under generation g; any later change of g drops the result. */
  async renderPage(i: number, g: number): Promise<void> {
    const wrapper = this.wrappers[i];
    const l = this.layers[i];
    if (this.destroyed || !wrapper || !l) return;
    this.renderCount++;
    try {
      const page = await this.o.doc.getPage(i + 1);
      if (this.generations[i] !== g || this.destroyed) return;
      const vp = page.getViewport({ scale: this.zoom });
      this.viewports[i] = vp;
      this.o.onLayersChanged();

      const r = backingScale(vp.width, vp.height, this.o.devicePixelRatio());
      const bw = Math.floor(vp.width * r);
      const bh = Math.floor(vp.height * r);
      this.backing[i] = { width: bw, height: bh };
      for (const c of [l.page, l.highlight, l.drawing]) {
        // The annotation canvases get their pixels only once something is painted on them.
        if (c === l.page || this.claimed.has(c)) {
          c.width = bw;
          c.height = bh;
        }
        c.style.width = `${vp.width}px`;
        c.style.height = `${vp.height}px`;
      }
      wrapper.style.width = `${vp.width}px`;
      this.widths[i] = vp.width;

      // A page above the view that changes height moves the view by the same amount.
      const c = this.o.container;
      const previous = this.heights[i] ?? this.estHeight;
      this.heights[i] = vp.height;
      const above = wrapper.offsetTop < c.scrollTop;
      wrapper.style.height = `${vp.height}px`;
      const diff = vp.height - previous;
      if (above && Math.abs(diff) > ANCHOR_THRESHOLD) c.scrollTop += diff;

      l.text.replaceChildren();
      l.text.style.setProperty("--total-scale-factor", String(this.zoom));

      const ctx = l.page.getContext("2d");
      if (!ctx) return;
      // Backing pixels may be fewer than device pixels (see backingScale): map page units to them.
      const sx = bw / vp.width;
      const sy = bh / vp.height;
      const task = page.render({ canvas: l.page, canvasContext: ctx, viewport: vp, transform: [sx, 0, 0, sy, 0, 0] });
      this.tasks[i].render = task;
      await task.promise;
      if (this.generations[i] !== g || this.destroyed) return;
      this.tasks[i].render = null;
      this.drawnAt.set(i, performance.now());

      const text = this.o.buildTextLayer(page, l.text, vp);
      this.tasks[i].text = text;
      await text.render();
      if (this.generations[i] !== g || this.destroyed) return;
      this.tasks[i].text = null;

      this.o.paintLayers(i);
    } catch {
      // A cancelled or failed render leaves the page as it is.
    }
  }

  /**
   * The page's highlight or drawing canvas at the page's backing size, ready for a painter; null
   * outside the render window or before the page's first render at this zoom.
   */
  claimLayer(i: number, which: "highlight" | "drawing"): HTMLCanvasElement | null {
    const l = this.layers[i];
    const b = this.backing[i];
    if (!l || !b || !this.viewports[i]) return null;
    const c = which === "highlight" ? l.highlight : l.drawing;
    if (c.width !== b.width || c.height !== b.height) {
      c.width = b.width;
      c.height = b.height;
    }
    this.claimed.add(c);
    return c;
  }

  isClaimed(i: number, which: "highlight" | "drawing"): boolean {
    const l = this.layers[i];
    return !!l && this.claimed.has(which === "highlight" ? l.highlight : l.drawing);
  }

  /** Every page with layers and a viewport, for repaints. */
  paintedPages(): number[] {
    return this.windowPages().filter((i) => this.layers[i] && this.viewports[i]);
  }

  destroy(): void {
    if (this.destroyed) return;
    for (let i = this.win.start; i <= this.win.end; i++) {
      this.cancel(i);
      this.generations[i]++;
      this.dropLayers(i);
    }
    this.destroyed = true;
    this.win = EMPTY_WINDOW;
  }
}
