// The pieces other features place into the library sidebar, the main area and each viewer pane:
// annotation layers and tools, AI document tools, flashcard generation, and the full views.
// Each feature sets its entries with `provideHosted` when its module loads; until then these
// defaults keep the places empty and the operations inert.
import type { ComponentType } from "react";
import type { PageViewport, PDFDocumentProxy } from "pdfjs-dist";
import { appStore } from "../store/appStore";
import type { Drawing, DrawPoint, Highlight, Lens, PaneId, TextBox } from "../store/types";

/** A rectangle in PDF units at scale 1 (origin bottom-left). */
export interface PdfRect {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** A fresh text selection: where the mouse went up, the text, and its geometry per page. */
export interface FreshSelection {
  x: number;
  y: number;
  text: string;
  pages: { page: number; box: PdfRect; rects: PdfRect[] }[];
}

export interface ExplainState {
  x: number;
  y: number;
  selectedText: string;
  page: number;
  loading: boolean;
  response: string | null;
  error: string | null;
}

/** A stroke being drawn: pen points so far, or the start point of a shape, on one page. */
export interface StrokeInProgress {
  pageIndex: number;
  points: DrawPoint[];
}

/** What one pane holds for its hosted tools; every setter replaces the value. */
export interface HostedPaneState {
  freshSelection: FreshSelection | null;
  highlightPopup: { x: number; y: number; highlight: Highlight } | null;
  overlapPicker: { x: number; y: number; highlights: Highlight[] } | null;
  explain: ExplainState | null;
  drawingSelection: ReadonlySet<string>;
  deleteButton: { x: number; y: number } | null;
  stroke: StrokeInProgress | null;
  drawnInDrawMode: readonly string[];
}

/** Everything a hosted operation may use of its pane. Read fields through the getters: they are live. */
export interface PaneToolContext {
  paneId: PaneId;
  pdfId: string;
  document(): PDFDocumentProxy | null;
  scale(): number;
  currentPage(): number;
  /** Wrapper element of each page, index 0 for page 1. */
  pageWrappers(): readonly HTMLDivElement[];
  /** The viewport of a rendered page (index 0 for page 1), or null outside the render window. */
  viewport(pageIndex: number): PageViewport | null;
  state(): HostedPaneState;
  update(patch: Partial<HostedPaneState>): void;
  showLensToast(text: string): void;
  showFlashcardToast(count: number): void;
  /**
   * A page's highlight or drawing canvas at its backing size, for drawing on it directly (a stroke
   * preview); null outside the render window. Canvases get their pixels only when asked for.
   */
  layerCanvas(pageIndex: number, which: "highlight" | "drawing"): HTMLCanvasElement | null;
  /** Paints one page's highlight or drawing layer again (index 0 for page 1). */
  repaint(pageIndex: number): void;
}

export interface Hosted {
  // sidebar and main area
  OutlineSection: ComponentType;
  GlobalChatView: ComponentType;
  DeckManager: ComponentType;
  NoteWorkspace: ComponentType;
  KnowledgeMap: ComponentType;
  // floating controls of a pane
  LensSwitcher: ComponentType<{ activeLens: Lens; onSelect(lens: Lens): void }>;
  AnnotationDock: ComponentType<{ paneId: PaneId; onUndo(): void; onDone(): void }>;
  TextBoxLayer: ComponentType<{ pageNum: number; viewport: PageViewport; scale: number; textBoxes: TextBox[]; paneId: PaneId }>;
  // popups of a pane
  ColorPickerPopup: ComponentType<{
    x: number;
    y: number;
    onPick(color: string): void;
    onExplain(): void;
    onDismiss(): void;
    showHint: boolean;
  }>;
  ExplainPanel: ComponentType<{ panel: ExplainState; onClose(): void; onSave(): void }>;
  OverlapPicker: ComponentType<{ x: number; y: number; highlights: Highlight[]; onChoose(h: Highlight): void; onDismiss(): void }>;
  HighlightPopup: ComponentType<{ x: number; y: number; highlight: Highlight; onDelete(): void; onDismiss(): void }>;
  // page layers
  renderHighlights(
    canvas: HTMLCanvasElement,
    highlights: readonly Highlight[],
    pageNum: number,
    viewport: PageViewport,
    scale: number,
    flashId?: string | null,
  ): void;
  renderDrawings(
    canvas: HTMLCanvasElement,
    drawings: readonly Drawing[],
    pageNum: number,
    viewport: PageViewport,
    scale: number,
    penPreview: DrawPoint[] | null,
    shapePreview: { tool: string; from: DrawPoint; to: DrawPoint } | null,
    selectedIds: ReadonlySet<string>,
  ): void;
  // selection, highlights, drawings and text boxes
  captureSelection(ctx: PaneToolContext, e: MouseEvent): void;
  createHighlightFromSelection(ctx: PaneToolContext, color: string): void | Promise<void>;
  pickHighlightAt(ctx: PaneToolContext, e: MouseEvent): void;
  startDrawingStroke(ctx: PaneToolContext, e: MouseEvent): void;
  deleteSelectedDrawings(ctx: PaneToolContext): void | Promise<void>;
  undoLastDrawing(ctx: PaneToolContext): void | Promise<void>;
  /** Ctrl/Cmd+C or +V on the current page: "copy" or "paste". */
  drawingClipboard(ctx: PaneToolContext, action: "copy" | "paste"): void | Promise<void>;
  // AI and study tools
  explainSelection(ctx: PaneToolContext): void | Promise<void>;
  saveExplanationToNote(ctx: PaneToolContext): void | Promise<void>;
  summarizePage(ctx: PaneToolContext): void | Promise<void>;
  summarizeLens(ctx: PaneToolContext): void | Promise<void>;
  generateStudyGuide(ctx: PaneToolContext): void | Promise<void>;
  openComparePicker(ctx: PaneToolContext): void;
  compareWithDocument(ctx: PaneToolContext, otherPdfId: string): void | Promise<void>;
  generateLensFlashcards(ctx: PaneToolContext): void | Promise<void>;
  /** The library backup: the saved file's path, or "" when the save dialog was cancelled. */
  exportLibraryData(): Promise<string>;
  /** The outline request a pane registers once its document is open. */
  extractOutline(pdfId: string, doc: PDFDocumentProxy, paneId: PaneId): Promise<void>;
}

const Nothing = () => null;

export const hosted: Hosted = {
  OutlineSection: Nothing,
  GlobalChatView: Nothing,
  DeckManager: Nothing,
  NoteWorkspace: Nothing,
  KnowledgeMap: Nothing,
  LensSwitcher: Nothing,
  AnnotationDock: Nothing,
  TextBoxLayer: Nothing,
  ColorPickerPopup: Nothing,
  ExplainPanel: Nothing,
  OverlapPicker: Nothing,
  HighlightPopup: Nothing,
  renderHighlights() {},
  renderDrawings() {},
  captureSelection() {},
  createHighlightFromSelection() {},
  pickHighlightAt() {},
  startDrawingStroke() {},
  deleteSelectedDrawings() {},
  undoLastDrawing() {},
  drawingClipboard() {},
  explainSelection() {},
  saveExplanationToNote() {},
  summarizePage() {},
  summarizeLens() {},
  generateStudyGuide() {},
  openComparePicker() {
    appStore.getState().setComparePickerOpen(true);
  },
  compareWithDocument() {},
  generateLensFlashcards() {},
  async extractOutline() {},
  async exportLibraryData() {
    throw new Error("The library backup is not available in this build.");
  },
};

/** Replaces hosted entries; features call this once when their module loads. */
export function provideHosted(entries: Partial<Hosted>): void {
  Object.assign(hosted, entries);
}
