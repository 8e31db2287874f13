import { beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, fakeCommands, flush, type FakeCommands } from "../testing/fakeCommands";

const h = vi.hoisted(() => ({ fake: null as unknown as FakeCommands }));
vi.mock("../store/invoke", () => ({
  invoke: (name: string, args?: Record<string, unknown>) => h.fake.invoke(name, args),
}));

import { OCR_SCALE, readPdfBytes, renderPageForOcr } from "./files";

beforeEach(() => {
  h.fake = fakeCommands();
});

describe("readPdfBytes", () => {
  it("shares one read among callers while it is pending, each with its own copy", async () => {
    const pending = deferred<ArrayBuffer>();
    h.fake.handlers.read_file = () => pending.promise;
    const a = readPdfBytes("/x.pdf");
    const b = readPdfBytes("/x.pdf");
    const other = readPdfBytes("/y.pdf");
    await flush();
    expect(h.fake.callsOf("read_file")).toEqual([{ path: "/x.pdf" }, { path: "/y.pdf" }]);
    pending.resolve(new Uint8Array([1, 2, 3]).buffer);
    const [ra, rb] = await Promise.all([a, b]);
    expect(Array.from(ra)).toEqual([1, 2, 3]);
    expect(ra).toEqual(rb);
    expect(ra).not.toBe(rb);
    expect(ra.buffer).not.toBe(rb.buffer);
    await other;
    // Settled reads are not kept: the next call reads the file again.
    await readPdfBytes("/x.pdf");
    expect(h.fake.callsOf("read_file").filter((c) => c.path === "/x.pdf")).toHaveLength(2);
  });

  it("rejects every waiting caller with the error text, and a retry reads again", async () => {
    const pending = deferred<ArrayBuffer>();
    h.fake.handlers.read_file = () => pending.promise;
    const a = readPdfBytes("/gone.pdf");
    const b = readPdfBytes("/gone.pdf");
    pending.reject("No such file or directory (os error 2)");
    await expect(a).rejects.toBe("No such file or directory (os error 2)");
    await expect(b).rejects.toBe("No such file or directory (os error 2)");
    h.fake.handlers.read_file = async () => new Uint8Array([9]).buffer;
    expect(Array.from(await readPdfBytes("/gone.pdf"))).toEqual([9]);
    expect(h.fake.callsOf("read_file")).toHaveLength(2);
  });
});

describe("renderPageForOcr", () => {
  it("draws at 300 dpi on a canvas whose sides are rounded up", async () => {
    const imageData = { width: 0, height: 0 };
    const ctx = { getImageData: vi.fn((_x: number, _y: number, w: number, hgt: number) => ({ ...imageData, width: w, height: hgt })) };
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(ctx as unknown as CanvasRenderingContext2D);
    const render = vi.fn(() => ({ promise: Promise.resolve() }));
    const page = { getViewport: ({ scale }: { scale: number }) => ({ width: 100.2 * scale, height: 50 * scale }), render };
    const doc = { getPage: vi.fn(async () => page) };
    const out = await renderPageForOcr(doc as never, 3);
    expect(doc.getPage).toHaveBeenCalledWith(3);
    expect(out.width).toBe(Math.ceil(100.2 * OCR_SCALE));
    expect(out.height).toBe(Math.ceil(50 * OCR_SCALE));
    expect(render).toHaveBeenCalledTimes(1);
  });
});
