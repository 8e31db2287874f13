import { describe, expect, it, vi } from "vitest";
import { DRAG_EVENTS, emit, listen, listenDragDrop } from "./events";

describe("page events", () => {
  it("delivers to every listener of the name, in order, and stops after unsubscribe", () => {
    const seen: string[] = [];
    const stopA = listen("t://order", (p) => seen.push(`a${p}`));
    listen("t://order", (p) => seen.push(`b${p}`));
    emit("t://order", 1);
    stopA();
    emit("t://order", 2);
    expect(seen).toEqual(["a1", "b1", "b2"]);
  });

  it("keeps events that arrive before anyone listens for the first listener only", () => {
    emit("t://early", ["torvane://confirm?x=1"]);
    emit("t://early", ["torvane://second"]);
    const first = vi.fn();
    const second = vi.fn();
    listen("t://early", first);
    listen("t://early", second);
    expect(first.mock.calls).toEqual([[["torvane://confirm?x=1"]], [["torvane://second"]]]);
    expect(second).not.toHaveBeenCalled();
  });

  it("keeps at most the last 100 early events of one name", () => {
    for (let i = 0; i < 150; i++) emit("t://flood", i);
    const got: unknown[] = [];
    listen("t://flood", (p) => got.push(p));
    expect(got).toHaveLength(100);
    expect(got[0]).toBe(50);
  });

  it("a failing listener does not stop the others", () => {
    const err = vi.spyOn(console, "error").mockImplementation(() => {});
    const ok = vi.fn();
    listen("t://fail", () => {
      throw new Error("boom");
    });
    listen("t://fail", ok);
    emit("t://fail", null);
    expect(ok).toHaveBeenCalledOnce();
    expect(err).toHaveBeenCalled();
  });

  it("is reachable as window.__torvaneEmit", () => {
    const h = vi.fn();
    listen("t://window", h);
    window.__torvaneEmit?.("t://window", { a: 1 });
    expect(h).toHaveBeenCalledWith({ a: 1 });
  });

  it("folds the four drag-and-drop events into one typed stream", () => {
    const got: unknown[] = [];
    const stop = listenDragDrop((e) => got.push(e));
    emit(DRAG_EVENTS.enter, { paths: ["/a.pdf"], position: { x: 1, y: 2 } });
    emit(DRAG_EVENTS.over, { position: { x: 3, y: 4 } });
    emit(DRAG_EVENTS.drop, { paths: ["/a.pdf", "/b.txt"], position: { x: 3, y: 4 } });
    emit(DRAG_EVENTS.leave, {});
    stop();
    emit(DRAG_EVENTS.leave, {});
    expect(got).toEqual([
      { type: "enter", paths: ["/a.pdf"], position: { x: 1, y: 2 } },
      { type: "over", position: { x: 3, y: 4 } },
      { type: "drop", paths: ["/a.pdf", "/b.txt"], position: { x: 3, y: 4 } },
      { type: "leave" },
    ]);
  });
});
