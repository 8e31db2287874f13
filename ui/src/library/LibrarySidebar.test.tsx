import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, fakeCommands, flush, type FakeCommands } from "../testing/fakeCommands";
import { folder, pdf } from "../testing/records";

const h = vi.hoisted(() => ({ fake: null as unknown as FakeCommands }));
vi.mock("../store/invoke", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../store/invoke")>()),
  invoke: (name: string, args?: Record<string, unknown>) => h.fake.invoke(name, args),
}));
vi.mock("../intelligence", () => ({ ingestPdf: vi.fn(async () => {}) }));

import { ingestPdf } from "../intelligence";
import { appStore, resetAppStore } from "../store/appStore";
import { LibrarySidebar } from "./LibrarySidebar";

const J = (v: unknown) => JSON.stringify(v);

beforeEach(() => {
  resetAppStore();
  appStore.setState({ authLoading: false });
  h.fake = fakeCommands({
    get_highlight_colors_by_pdf: () => J([["p1", "pink"], ["p1", "yellow"], ["p1", "purple"]]),
    get_notes: () => J([]),
    create_folder: (a) => J(folder(`new-${String(a.name)}`, (a.parentId as string | null) ?? null, { name: String(a.name) })),
    rename_pdf: () => null,
    move_pdf_to_folder: () => null,
    set_pdf_pinned: () => null,
  });
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.mocked(ingestPdf).mockReset().mockResolvedValue(undefined);
});
afterEach(cleanup);

async function mount() {
  render(<LibrarySidebar />);
  await act(async () => flush());
}

describe("LibrarySidebar", () => {
  it("says how to begin in an empty library, and the input replaces that text", async () => {
    await mount();
    expect(screen.getByText("Drop a PDF to begin")).toBeTruthy();
    fireEvent.click(screen.getByTitle("New collection"));
    expect(screen.queryByText("Drop a PDF to begin")).toBeNull();
    expect(screen.getByPlaceholderText("Collection name")).toBeTruthy();
  });

  it("Enter and then the blur of the new-collection input create one collection", async () => {
    await mount();
    fireEvent.click(screen.getByTitle("New collection"));
    const input = screen.getByPlaceholderText("Collection name");
    fireEvent.change(input, { target: { value: "  Papers  " } });
    fireEvent.keyDown(input, { key: "Enter" });
    fireEvent.blur(input);
    await act(async () => flush());
    expect(h.fake.callsOf("create_folder")).toEqual([{ name: "Papers", parentId: null }]);
    expect(screen.getByText("Papers")).toBeTruthy();
  });

  it("shows colour dots in the fixed order and only for the four colours", async () => {
    appStore.setState({ pdfs: [pdf("p1")] });
    await mount();
    const dots = document.querySelectorAll(".pdf-color-dot");
    expect(Array.from(dots).map((d) => d.getAttribute("title"))).toEqual(["Important / key concept", "Quotes worth keeping"]);
  });

  it("renames a PDF on Enter, keeps the name on Escape, and never sends a blank name", async () => {
    appStore.setState({ pdfs: [pdf("p1", { filename: "old.pdf" })] });
    await mount();
    const rename = async (text: string, key: string) => {
      fireEvent.doubleClick(screen.getByText(/\.pdf$|^renamed$/));
      const input = document.querySelector(".pdf-rename-input") as HTMLInputElement;
      fireEvent.change(input, { target: { value: text } });
      fireEvent.keyDown(input, { key });
      if (document.querySelector(".pdf-rename-input")) fireEvent.blur(input);
      await act(async () => flush());
    };
    await rename("changed", "Escape");
    await rename("   ", "Enter");
    await rename("renamed", "Enter");
    expect(h.fake.callsOf("rename_pdf")).toEqual([{ id: "p1", filename: "renamed" }]);
  });

  it("a press moved 4 px selects on click; 5 px drags into a collection without selecting", async () => {
    appStore.setState({ pdfs: [pdf("p1")], folders: [folder("f1", null, { name: "Box" })] });
    await mount();
    const row = document.querySelector('[data-pdf-id="p1"]') as HTMLElement;
    fireEvent.mouseDown(row, { button: 0, clientX: 10, clientY: 10 });
    fireEvent.mouseMove(row, { clientX: 14, clientY: 14 });
    fireEvent.mouseUp(row, { clientX: 14, clientY: 14 });
    fireEvent.click(row);
    expect(appStore.getState().selectedPdfId).toBe("p1");
    act(() => appStore.getState().selectPdf(null));

    const target = document.querySelector('[data-folder-id="f1"]') as HTMLElement;
    fireEvent.mouseDown(row, { button: 0, clientX: 10, clientY: 10 });
    fireEvent.mouseMove(target, { clientX: 10, clientY: 15 });
    fireEvent.mouseUp(target);
    fireEvent.click(row);
    await act(async () => flush());
    expect(appStore.getState().selectedPdfId).toBeNull();
    expect(h.fake.callsOf("move_pdf_to_folder")).toEqual([{ pdfId: "p1", folderId: "f1" }]);
  });

  it("the re-index button does not start an ingestion that is still running", async () => {
    const running = deferred<void>();
    vi.mocked(ingestPdf).mockReturnValue(running.promise);
    appStore.setState({ pdfs: [pdf("p1", { chunk_count: 0 }), pdf("p2", { chunk_count: null })] });
    await mount();
    const buttons = screen.getAllByTitle("No text extracted — click to re-index");
    expect(buttons).toHaveLength(1);
    fireEvent.click(buttons[0]);
    fireEvent.click(buttons[0]);
    expect(ingestPdf).toHaveBeenCalledTimes(1);
    running.resolve();
    await act(async () => flush());
    fireEvent.click(buttons[0]);
    expect(ingestPdf).toHaveBeenCalledTimes(2);
  });

  it("puts a pinned PDF above unpinned collections", async () => {
    appStore.setState({ pdfs: [pdf("plain"), pdf("pinned", { is_pinned: true })], folders: [folder("f1", null, { name: "Box" })] });
    await mount();
    const rows = Array.from(document.querySelectorAll(".collection-root-drop > li")).map((li) => li.textContent);
    expect(rows[0]).toContain("pinned.pdf");
    expect(rows[1]).toContain("Box");
    expect(rows[2]).toContain("plain.pdf");
  });
});
