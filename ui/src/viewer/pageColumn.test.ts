import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, flush } from "../testing/fakeCommands";
import { PageColumn, type PageLike } from "./pageColumn";

/** A document whose page loads and renders are settled by the test. */
function fakeDoc(n: number) {
  const renders: { page: number; scale: number; done: ReturnType<typeof deferred<void>>; cancelled: boolean }[] = [];
  const page = (num: number): PageLike => ({
    getViewport: ({ scale }) => ({ width: 100 * scale, height: 200 * scale }) as never,
    render: ({ viewport }) => {
      const entry = { page: num, scale: viewport.width / 100, done: deferred<void>(), cancelled: false };
      renders.push(entry);
      return {
        promise: entry.done.promise,
        cancel: () => {
          entry.cancelled = true;
          entry.done.reject(new Error("cancelled"));
        },
      };
    },
  });
  return { numPages: n, renders, getPage: vi.fn(async (num: number) => page(num)) };
}

let container: HTMLDivElement;
const painted: number[] = [];

function column(n: number) {
  const doc = fakeDoc(n);
  const col = new PageColumn({
    container,
    doc,
    scale: 1,
    firstPageSize: { width: 100, height: 200 },
    devicePixelRatio: () => 2,
    buildTextLayer: () => ({ render: async () => {}, cancel: () => {} }),
    onLayersChanged: () => {},
    paintLayers: (i) => painted.push(i),
  });
  return { col, doc };
}

beforeEach(() => {
  painted.length = 0;
  container = document.createElement("div");
  document.body.appendChild(container);
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue({} as never);
});
afterEach(() => container.remove());

describe("PageColumn", () => {
  it("keeps canvases only around the current page and sizes them at the device ratio", async () => {
    const { col } = column(100);
    col.setCurrentPage(50);
    await flush();
    const withCanvas = col.wrappers.map((w, i) => (w.querySelector(".page-canvas") ? i + 1 : 0)).filter(Boolean);
    expect(withCanvas).toEqual([47, 48, 49, 50, 51, 52, 53]);
    const c = col.wrappers[49].querySelector(".page-canvas") as HTMLCanvasElement;
    expect([c.width, c.height, c.style.width]).toEqual([200, 400, "100px"]);
    expect(col.wrappers[10].childElementCount).toBe(0);
    expect(col.wrappers[10].style.height).toBe("200px");
  });

  it("drops a render that a zoom overtook and paints only the newer one", async () => {
    const { col, doc } = column(3);
    col.setCurrentPage(1);
    await flush();
    const first = doc.renders.filter((r) => r.page === 1);
    expect(first).toHaveLength(1);
    col.setScale(2);
    await flush();
    const second = doc.renders.filter((r) => r.page === 1 && r.scale === 2);
    expect(second).toHaveLength(1);
    expect(first[0].cancelled).toBe(true);
    // The old task finishing late changes nothing.
    first[0].done.resolve();
    await flush();
    expect(painted).toEqual([]);
    second[0].done.resolve();
    await flush();
    expect(painted).toEqual([0]);
  });

  it("a page that leaves the window before its page loads is never drawn", async () => {
    const { col, doc } = column(40);
    col.setCurrentPage(1);
    col.setCurrentPage(30);
    for (let k = 0; k < 7; k++) {
      await flush();
      doc.renders.at(-1)?.done.resolve();
    }
    await flush();
    expect(doc.renders.map((r) => r.page)).toEqual([30, 31, 29, 32, 28, 33, 27]);
  });

  it("draws one page at a time, the current page first", async () => {
    const { col, doc } = column(100);
    col.setCurrentPage(50);
    await flush();
    expect(doc.renders.map((r) => r.page)).toEqual([50]);
    doc.renders[0].done.resolve();
    await flush();
    expect(doc.renders.map((r) => r.page)).toEqual([50, 51]);
  });

  it("annotation canvases hold pixels only once a painter asks for them", async () => {
    const { col, doc } = column(3);
    col.setCurrentPage(1);
    await flush();
    doc.renders[0].done.resolve();
    await flush();
    const l = col.layersOf(0)!;
    expect([l.page.width, l.highlight.width, l.drawing.width]).toEqual([200, 0, 0]);
    expect(l.highlight.style.width).toBe("100px");
    expect(col.claimLayer(0, "highlight")).toBe(l.highlight);
    expect([l.highlight.width, l.highlight.height]).toEqual([200, 400]);
    col.setScale(2);
    await flush();
    doc.renders.at(-1)!.done.resolve();
    await flush();
    expect([l.highlight.width, l.drawing.width]).toEqual([400, 0]);
  });

  it("rescales the heights of pages outside the window on zoom", async () => {
    const { col } = column(20);
    col.setCurrentPage(1);
    await flush();
    col.setScale(1.5);
    expect(col.wrappers[15].style.height).toBe("300px");
    expect(col.viewport(15)).toBeNull();
  });
});
