import { beforeEach, describe, expect, it, vi } from "vitest";
import { fakeCommands, flush, type FakeCommands } from "../testing/fakeCommands";
import { pdf } from "../testing/records";

const h = vi.hoisted(() => ({ fake: null as unknown as FakeCommands }));
vi.mock("../store/invoke", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../store/invoke")>()),
  invoke: (name: string, args?: Record<string, unknown>) => h.fake.invoke(name, args),
}));
vi.mock("../intelligence", () => ({ ingestPdf: vi.fn(async () => {}) }));

import { ingestPdf } from "../intelligence";
import { resetAppStore } from "../store/appStore";
import { addDroppedPaths, browseAndAdd } from "./importing";

const records: Record<string, ReturnType<typeof pdf>> = {
  "/d/new.pdf": pdf("new", { filepath: "/d/new.pdf", chunk_count: 0 }),
  "/d/Paper.PDF": pdf("paper", { filepath: "/d/Paper.PDF", chunk_count: null }),
  "/d/done.pdf": pdf("done", { filepath: "/d/done.pdf", chunk_count: 12 }),
};
let errors: unknown[][];

beforeEach(() => {
  resetAppStore();
  h.fake = fakeCommands({
    add_pdf: (a) => {
      const r = records[String(a.filepath)];
      if (!r) throw "No such file or directory (os error 2)";
      return JSON.stringify(r);
    },
    update_pdf_content_hash: () => "0".repeat(64),
  });
  vi.mocked(ingestPdf).mockClear();
  errors = [];
  vi.spyOn(console, "error").mockImplementation((...a: unknown[]) => {
    errors.push(a);
  });
});

describe("adding files", () => {
  it("adds the dropped PDFs in order and ingests those without chunks", async () => {
    await addDroppedPaths(["/d/new.pdf", "/d/notes.txt", "/d/Paper.PDF", "/d/done.pdf"]);
    expect(h.fake.callsOf("add_pdf").map((a) => a.filepath)).toEqual(["/d/new.pdf", "/d/Paper.PDF", "/d/done.pdf"]);
    expect(vi.mocked(ingestPdf).mock.calls).toEqual([
      ["new", "/d/new.pdf"],
      ["paper", "/d/Paper.PDF"],
    ]);
  });

  it("stops at the first failing add and says so once", async () => {
    await addDroppedPaths(["/d/new.pdf", "/d/gone.pdf", "/d/done.pdf"]);
    expect(h.fake.callsOf("add_pdf").map((a) => a.filepath)).toEqual(["/d/new.pdf", "/d/gone.pdf"]);
    expect(errors.filter((e) => e[0] === "Error opening files:")).toHaveLength(1);
  });

  it("the picker's choices are added; a cancelled picker adds nothing", async () => {
    h.fake.handlers.open_file_dialog = () => ["/d/done.pdf", "/d/new.pdf"];
    await browseAndAdd();
    expect(h.fake.callsOf("add_pdf").map((a) => a.filepath)).toEqual(["/d/done.pdf", "/d/new.pdf"]);
    h.fake.handlers.open_file_dialog = () => [];
    await browseAndAdd();
    await flush();
    expect(h.fake.callsOf("add_pdf")).toHaveLength(2);
    expect(ingestPdf).toHaveBeenCalledTimes(1);
  });
});
