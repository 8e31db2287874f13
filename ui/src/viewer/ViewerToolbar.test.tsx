import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ViewerToolbar, type ViewerToolbarProps } from "./ViewerToolbar";

function setup(over: Partial<ViewerToolbarProps> = {}) {
  const p: ViewerToolbarProps = {
    currentPage: 7,
    numPages: 40,
    scale: 1,
    drawMode: false,
    onZoomIn: vi.fn(),
    onZoomOut: vi.fn(),
    onFitToWidth: vi.fn(),
    onZoomSet: vi.fn(),
    onPageJump: vi.fn(),
    onNewNote: vi.fn(),
    onSummarizePage: vi.fn(),
    onToggleDrawMode: vi.fn(),
    onExportPdf: vi.fn(),
    onGenerateStudyGuide: vi.fn(),
    onOpenComparePicker: vi.fn(),
    ...over,
  };
  const view = render(<ViewerToolbar {...p} />);
  return { p, view };
}

afterEach(cleanup);

describe("ViewerToolbar", () => {
  it("jumps once on Enter (the blur that follows adds nothing) and not at all on Escape", () => {
    const { p } = setup();
    fireEvent.click(screen.getByTitle("Click to jump to page"));
    const input = document.querySelector(".page-jump-input") as HTMLInputElement;
    expect(input.value).toBe("7");
    fireEvent.change(input, { target: { value: "12abc" } });
    fireEvent.keyDown(input, { key: "Enter" });
    fireEvent.blur(input);
    expect(p.onPageJump).toHaveBeenCalledTimes(1);
    expect(p.onPageJump).toHaveBeenCalledWith(12);

    fireEvent.click(screen.getByTitle("Click to jump to page"));
    const again = document.querySelector(".page-jump-input") as HTMLInputElement;
    fireEvent.change(again, { target: { value: "30" } });
    fireEvent.keyDown(again, { key: "Escape" });
    expect(p.onPageJump).toHaveBeenCalledTimes(1);
    expect(screen.getByTitle("Click to jump to page").textContent).toBe("7");
  });

  it("an entry beyond the page count restores the shown page", () => {
    const { p } = setup();
    fireEvent.click(screen.getByTitle("Click to jump to page"));
    const input = document.querySelector(".page-jump-input") as HTMLInputElement;
    fireEvent.change(input, { target: { value: "41" } });
    fireEvent.blur(input);
    expect(p.onPageJump).not.toHaveBeenCalled();
    expect(screen.getByText("/ 40")).toBeTruthy();
  });

  it("zoom entry, presets and limits", () => {
    const { p, view } = setup({ scale: 1.5 });
    fireEvent.click(screen.getByTitle("Click to enter zoom %"));
    const input = document.querySelector(".zoom-input") as HTMLInputElement;
    expect(input.value).toBe("150");
    fireEvent.change(input, { target: { value: "25" } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(p.onZoomSet).toHaveBeenCalledWith(0.5);

    fireEvent.click(screen.getByTitle("Zoom presets"));
    expect(document.querySelector(".zoom-dropdown-item--active")?.textContent).toBe("150%");
    fireEvent.click(screen.getByText("200%"));
    expect(p.onZoomSet).toHaveBeenLastCalledWith(2);
    expect(document.querySelector(".zoom-dropdown")).toBeNull();

    view.rerender(<ViewerToolbar {...p} scale={3} />);
    expect((screen.getByTitle("Zoom in (+25%)") as HTMLButtonElement).disabled).toBe(true);
    view.rerender(<ViewerToolbar {...p} scale={0.5} />);
    expect((screen.getByTitle("Zoom out (−25%)") as HTMLButtonElement).disabled).toBe(true);
  });

  it("the AI menu's choices close it", () => {
    const { p } = setup({ drawMode: true });
    expect(screen.getByTitle("Exit draw mode (Esc)").className).toContain("vt-draw-btn--active");
    fireEvent.click(screen.getByTitle("AI tools"));
    fireEvent.click(screen.getByText("Compare with document"));
    expect(p.onOpenComparePicker).toHaveBeenCalledTimes(1);
    expect(screen.queryByText("Summarize this page")).toBeNull();
  });
});
