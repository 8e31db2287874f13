import { describe, expect, it } from "vitest";
import {
  backingScale,
  currentPageAt,
  fitScale,
  MAX_CANVAS_PIXELS,
  pageEntry,
  renderWindow,
  wheelZoom,
  windowChange,
  zoomEntry,
  zoomIn,
  zoomOut,
} from "./zoom";

describe("zoom steps", () => {
  it.each([
    [1, 1.25, 0.75],
    [1.137, 1.39, 0.89],
    [0.6, 0.85, 0.5],
    [2.9, 3, 2.65],
    [0.5, 0.75, 0.5],
    [3, 3, 2.75],
  ])("from %d: in %d, out %d", (s, up, down) => {
    expect(zoomIn(s)).toBe(up);
    expect(zoomOut(s)).toBe(down);
  });

  it("one wheel notch up at 1 gives 1.284, and the wheel stays within bounds", () => {
    expect(wheelZoom(1, -100)).toBe(1.284);
    expect(wheelZoom(1, 100)).toBe(0.779);
    expect(wheelZoom(2.9, -1000)).toBe(3);
    expect(wheelZoom(0.51, 1000)).toBe(0.5);
  });

  it("fits the page width into the pane less the well, 800 px when unmeasured", () => {
    expect(fitScale(660, 612)).toBe(1);
    expect(fitScale(0, 376)).toBe(2);
    expect(fitScale(null, 100)).toBe(3);
    expect(fitScale(100, 612)).toBe(0.5);
  });
});

describe("entries", () => {
  it.each([
    ["12abc", 100, 12],
    ["0", 100, null],
    ["101", 100, null],
    ["abc", 100, null],
    [" 7", 100, 7],
    ["100", 100, 100],
  ])("page entry %j of %d pages jumps to %s", (text, n, page) => {
    expect(pageEntry(text, n)).toBe(page);
  });
  it.each([
    ["25", 0.5],
    ["150", 1.5],
    ["400", null],
    ["9", null],
    ["10", 0.5],
    ["300%", 3],
    ["x", null],
  ])("zoom entry %j sets %s", (text, factor) => {
    expect(zoomEntry(text)).toBe(factor);
  });
});

describe("render window", () => {
  it.each([
    [50, 100, { start: 46, end: 52 }],
    [1, 100, { start: 0, end: 3 }],
    [100, 100, { start: 96, end: 99 }],
    [2, 3, { start: 0, end: 2 }],
    [1, 0, { start: 0, end: -1 }],
  ])("page %d of %d holds pages %o", (c, n, w) => {
    expect(renderWindow(c, n)).toEqual(w);
  });
  it("reports the pages that leave and enter", () => {
    expect(windowChange({ start: 0, end: 3 }, { start: 2, end: 8 })).toEqual({ leave: [0, 1], enter: [4, 5, 6, 7, 8] });
    expect(windowChange({ start: 0, end: -1 }, { start: 0, end: 1 })).toEqual({ leave: [], enter: [0, 1] });
  });
});

describe("current page", () => {
  // Ten pages of 100 px with 16 px gaps after 72 px of padding.
  const top = (i: number) => 72 + i * 116;
  const height = () => 100;
  const total = top(10) + 80;
  it.each([
    [0, 1],
    [116 * 3, 4],
    [378, 4], // the middle (528) is as far from page 4 as from page 5: the earlier wins
    [379, 5],
  ])("at scroll %d the page is %d", (scrollTop, page) => {
    expect(currentPageAt(scrollTop, 300, total, 10, top, height)).toBe(page);
  });
  it("the last page is current at the bottom, however short it is", () => {
    expect(currentPageAt(total - 300 - 5, 300, total, 10, top, height)).toBe(10);
  });
});

describe("backing scale", () => {
  it("is the device pixel ratio while the canvas is small enough", () => {
    expect(backingScale(612, 792, 2)).toBe(2);
    expect(backingScale(612, 792, 0)).toBe(1);
  });
  it("is capped so one canvas never exceeds the pixel budget", () => {
    const w = 612 * 3;
    const h = 792 * 3;
    const r = backingScale(w, h, 3);
    expect(r).toBeLessThan(3);
    expect(Math.floor(w * r) * Math.floor(h * r)).toBeLessThanOrEqual(MAX_CANVAS_PIXELS);
  });
  it("keeps a very long page's sides within reach", () => {
    expect(200 * 20000 * backingScale(200, 20000, 2) ** 2).toBeLessThanOrEqual(MAX_CANVAS_PIXELS);
    expect(20000 * backingScale(100, 20000, 2)).toBeLessThanOrEqual(16384);
  });
});
