import { describe, expect, it } from "vitest";
import { folder, pdf } from "../testing/records";
import {
  clampSidebarWidth,
  displayName,
  dragStarted,
  dropAction,
  groupTree,
  isPdfPath,
  recentDocuments,
  recentOpened,
  timeSince,
  TOP,
  type TreeEntry,
} from "./tree";

const names = (list: TreeEntry[] | undefined) => (list ?? []).map((e) => (e.kind === "folder" ? `F:${e.folder.id}` : `P:${e.pdf.id}`));

describe("groupTree", () => {
  it("puts pinned entries first across both kinds, then collections by position, then PDFs in store order", () => {
    const folders = [
      folder("f2", null, { order_index: 2 }),
      folder("f0", null, { order_index: 0 }),
      folder("fp", null, { order_index: 5, is_pinned: true }),
      folder("f1", null, { order_index: 1 }),
    ];
    const pdfs = [pdf("b"), pdf("pinned", { is_pinned: true }), pdf("a")];
    expect(names(groupTree(folders, pdfs).get(TOP))).toEqual(["F:fp", "P:pinned", "F:f0", "F:f1", "F:f2", "P:b", "P:a"]);
  });

  it("groups children under their parent and hides entries whose parent is not loaded", () => {
    const folders = [folder("root"), folder("child", "root"), folder("orphan", "gone")];
    const pdfs = [pdf("in-root", { folder_id: "root" }), pdf("in-child", { folder_id: "child" }), pdf("lost", { folder_id: "gone" })];
    const g = groupTree(folders, pdfs);
    expect(names(g.get(TOP))).toEqual(["F:root"]);
    expect(names(g.get("root"))).toEqual(["F:child", "P:in-root"]);
    expect(names(g.get("child"))).toEqual(["P:in-child"]);
    expect(g.get("gone")).toBeUndefined();
  });

  it("keeps the given order for collections of equal position", () => {
    const folders = [folder("x", null, { order_index: 1 }), folder("y", null, { order_index: 1 }), folder("z", null, { order_index: 0 })];
    expect(names(groupTree(folders, []).get(TOP))).toEqual(["F:z", "F:x", "F:y"]);
  });
});

describe("dropAction", () => {
  const folders = [folder("a"), folder("b", "a"), folder("c", "b"), folder("d")];
  it.each([
    [{ kind: "pdf", id: "p" }, "a", { kind: "movePdf", pdfId: "p", folderId: "a" }],
    [{ kind: "pdf", id: "p" }, TOP, { kind: "movePdf", pdfId: "p", folderId: null }],
    [{ kind: "pdf", id: "p" }, null, null],
    [{ kind: "folder", id: "a" }, "c", null], // into its own grandchild
    [{ kind: "folder", id: "a" }, "b", null], // into its own child
    [{ kind: "folder", id: "a" }, "a", null], // onto its own row
    [{ kind: "folder", id: "b" }, "a", null], // onto its current parent
    [{ kind: "folder", id: "b" }, "d", { kind: "moveFolder", folderId: "b", parentId: "d" }],
    [{ kind: "folder", id: "b" }, TOP, { kind: "moveFolder", folderId: "b", parentId: null }],
    [{ kind: "folder", id: "a" }, TOP, null], // already at the top level
    [{ kind: "folder", id: "d" }, "c", { kind: "moveFolder", folderId: "d", parentId: "c" }],
  ] as const)("%o onto %s", (dragged, target, expected) => {
    expect(dropAction(dragged, target, folders)).toEqual(expected);
  });
});

describe("small rules", () => {
  it.each([
    [4, 4, false],
    [5, 0, true],
    [0, -5, true],
    [-4, 4.9, false],
  ])("drag starts after moving %d,%d: %s", (dx, dy, started) => {
    expect(dragStarted(dx, dy)).toBe(started);
  });

  it.each([
    [100, 160],
    [160, 160],
    [300, 300],
    [900, 480],
  ])("sidebar width %d becomes %d", (w, out) => {
    expect(clampSidebarWidth(w)).toBe(out);
  });

  it.each([
    ["Paper.PDF", true],
    ["/a/b/notes.txt", false],
    ["x.pdf", true],
    ["x.pdf.bak", false],
  ])("%s is a PDF path: %s", (p, yes) => {
    expect(isPdfPath(p)).toBe(yes);
  });

  it("drops a final .pdf in any case from tile names", () => {
    expect(displayName("Report.PDF")).toBe("Report");
    expect(displayName("a.pdf.pdf")).toBe("a.pdf");
    expect(displayName("notes")).toBe("notes");
  });
});

describe("timeSince", () => {
  const now = Date.parse("2025-03-10T12:00:00Z");
  const ago = (ms: number) => new Date(now - ms).toISOString().replace("Z", "+00:00");
  it.each([
    [30_000, "just now"],
    [90_000, "1m ago"],
    [59 * 60_000, "59m ago"],
    [60 * 60_000, "1h ago"],
    [30 * 3600_000, "1d ago"],
    [6 * 86400_000, "6d ago"],
    [-60_000, "just now"],
  ])("%d ms back reads %s", (ms, text) => {
    expect(timeSince(ago(ms), now)).toBe(text);
  });
  it("shows the date from seven days on, and nothing without a moment", () => {
    const m = ago(8 * 86400_000);
    expect(timeSince(m, now)).toBe(new Date(Date.parse(m)).toLocaleDateString());
    expect(timeSince(null, now)).toBe("");
  });
  it("reads native times with nine fraction digits", () => {
    expect(timeSince("2025-03-10T11:58:00.123456789+00:00", now)).toBe("1m ago");
  });
});

describe("recent lists", () => {
  it("the quick view lists opened PDFs by opening time as instants", () => {
    const pdfs = [
      pdf("never"),
      pdf("old", { last_opened: "2025-03-01T09:00:00+00:00" }),
      pdf("new", { last_opened: "2025-03-02T09:00:00.5+00:00" }),
      pdf("mid", { last_opened: "2025-03-01T10:00:00.123456789+00:00" }),
    ];
    expect(recentOpened(pdfs).map((p) => p.id)).toEqual(["new", "mid", "old"]);
  });
  it("the empty state's tiles fall back to the adding time and keep three", () => {
    const pdfs = [
      pdf("a", { ingested_at: "2025-03-01T00:00:00+00:00" }),
      pdf("b", { ingested_at: "2025-03-05T00:00:00+00:00" }),
      pdf("c", { last_opened: "2025-03-04T00:00:00+00:00" }),
      pdf("d", { ingested_at: null }),
      pdf("e", { ingested_at: "2025-03-03T00:00:00+00:00" }),
    ];
    expect(recentDocuments(pdfs).map((p) => p.id)).toEqual(["b", "c", "e"]);
  });
});
