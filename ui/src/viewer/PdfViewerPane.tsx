// One viewer pane: opens its document, fits it to the width, renders the pages near the reading
// position, tracks and remembers the current page, zooms, jumps, and hosts the annotation layers
// and tools of the other features. A pane shows one document for its whole life.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { createPortal } from "react-dom";
import type { PDFDocumentProxy } from "pdfjs-dist";
import { lensColors } from "../annotations/colors";
import { PanelRightIcon } from "../library/icons";
import { readPdfBytes } from "../library/files";
import { appStore, useAppStore } from "../store/appStore";
import { invoke } from "../store/invoke";
import type { Highlight, Note, PaneId } from "../store/types";
import { buildTextLayer, openDocument } from "./engine";
import { hosted, type HostedPaneState, type PaneToolContext } from "./hosted";
import { PageColumn, type PageLike } from "./pageColumn";
import { paneAction, paneFieldNow, usePaneField } from "./paneBinding";
import { ComparePicker } from "./Pickers";
import { ViewerToolbar } from "./ViewerToolbar";
import { fitScale, SAVE_DELAY_MS, SUPPRESS_MS, wheelZoom, zoomIn, zoomOut } from "./zoom";

export interface PdfViewerPaneProps {
  filePath: string;
  pdfId: string;
  paneId: PaneId;
}

const EMPTY_HOSTED: HostedPaneState = {
  freshSelection: null,
  highlightPopup: null,
  overlapPicker: null,
  explain: null,
  drawingSelection: new Set(),
  deleteButton: null,
  stroke: null,
  drawnInDrawMode: [],
};

const LENS_TOAST_MS = 3000;
const FLASH_ON_MS = 180;
const FLASH_OFF_MS = 120;
const HINT_KEY = "torvane_highlight_hint_seen";

function errorText(e: unknown): string {
  if (typeof e === "string") return e;
  if (e instanceof Error) return `${e.name}: ${e.message}`;
  return String(e);
}

function isEditable(t: EventTarget | null): boolean {
  const el = t as HTMLElement | null;
  if (!el || !el.tagName) return false;
  return el.tagName === "INPUT" || el.tagName === "TEXTAREA" || el.isContentEditable;
}

function clearTextSelection(): void {
  window.getSelection()?.removeAllRanges();
}

/** Pane state for tests and the benchmark: the window and render counts of each open pane. */
export const openPanes = new Map<PaneId, PageColumn>();

declare global {
  interface Window {
    __torvaneViewer?: Map<PaneId, PageColumn>;
  }
}
if (typeof window !== "undefined") window.__torvaneViewer = openPanes;

export function PdfViewerPane({ filePath, pdfId, paneId }: PdfViewerPaneProps) {
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [opened, setOpened] = useState<{ doc: PDFDocumentProxy; first: { width: number; height: number } } | null>(null);
  const [numPages, setNumPages] = useState(0);
  const [scale, setScale] = useState(1);
  const [currentPage, setCurrentPageLocal] = useState(1);
  const [openedId, setOpenedId] = useState<string | null>(null);
  const [layerTick, setLayerTick] = useState(0);
  const [hostedState, setHostedState] = useState<HostedPaneState>(EMPTY_HOSTED);
  const [lensToast, setLensToast] = useState<string | null>(null);
  const [flashToast, setFlashToast] = useState<number | null>(null);

  const pagesRef = useRef<HTMLDivElement>(null);
  const columnRef = useRef<PageColumn | null>(null);
  const docRef = useRef<PDFDocumentProxy | null>(null);
  const suppressed = useRef(true);
  const currentRef = useRef(1);
  const pendingSave = useRef<{ page: number; timer: ReturnType<typeof setTimeout> } | null>(null);
  const lastSaved = useRef<number | null>(null);
  const hostedRef = useRef(hostedState);
  hostedRef.current = hostedState;
  const lensTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const highlights = usePaneField(paneId, "highlights");
  const activeLens = usePaneField(paneId, "activeLens");
  const drawings = usePaneField(paneId, "drawings");
  const drawMode = usePaneField(paneId, "drawMode");
  const textBoxes = usePaneField(paneId, "textBoxes");
  const selectedTextBoxId = usePaneField(paneId, "selectedTextBoxId");
  const placingTextBox = usePaneField(paneId, "placingTextBox");
  const flashcards = usePaneField(paneId, "flashcards");
  const pendingJumpPage = usePaneField(paneId, "pendingJumpPage");
  const rightPanelOpen = useAppStore((s) => s.rightPanelOpen);
  const activeDrawTool = useAppStore((s) => s.activeDrawTool);
  const isGeneratingFlashcards = useAppStore((s) => s.isGeneratingFlashcards);
  const generationProgress = useAppStore((s) => s.generationProgress);
  const flashHighlightId = useAppStore((s) => s.flashHighlightId);
  const focused = useAppStore((s) => s.focusedPane === paneId);

  const latest = useRef({ highlights, activeLens, drawings, drawMode, selectedTextBoxId, focused });
  latest.current = { highlights, activeLens, drawings, drawMode, selectedTextBoxId, focused };

  const updateHosted = useCallback((patch: Partial<HostedPaneState>) => {
    setHostedState((cur) => {
      const next = { ...cur, ...patch };
      hostedRef.current = next;
      return next;
    });
  }, []);

  const showLensToast = useCallback((text: string) => {
    if (lensTimer.current) clearTimeout(lensTimer.current);
    setLensToast(text);
    lensTimer.current = setTimeout(() => setLensToast(null), LENS_TOAST_MS);
  }, []);

  // ------------------------------------------------------------------------------------------
  // painting of the annotation layers

  const lensHighlights = useCallback((all: readonly Highlight[], lens: typeof activeLens): Highlight[] => {
    const color = lensColors[lens];
    return color ? all.filter((h) => h.color === color) : [];
  }, []);

  const paintHighlights = useCallback(
    (i: number, flashId?: string | null, base?: readonly Highlight[]) => {
      const col = columnRef.current;
      const vp = col?.viewport(i);
      if (!col || !vp) return;
      const list = base ?? lensHighlights(latest.current.highlights, latest.current.activeLens);
      // A canvas that never held a highlight of this page needs no clearing.
      if (!col.isClaimed(i, "highlight") && !list.some((h) => h.page === i + 1)) return;
      const canvas = col.claimLayer(i, "highlight");
      if (canvas) hosted.renderHighlights(canvas, list, i + 1, vp, col.scale, flashId ?? null);
    },
    [lensHighlights],
  );

  const paintDrawings = useCallback((i: number) => {
    const col = columnRef.current;
    const vp = col?.viewport(i);
    if (!col || !vp) return;
    const { drawings: list, drawMode: drawing } = latest.current;
    if (!drawing && !col.isClaimed(i, "drawing") && !list.some((d) => d.page === i + 1)) return;
    const canvas = col.claimLayer(i, "drawing");
    if (canvas) hosted.renderDrawings(canvas, list, i + 1, vp, col.scale, null, null, hostedRef.current.drawingSelection);
  }, []);

  const paintLayers = useCallback(
    (i: number) => {
      try {
        paintHighlights(i);
        paintDrawings(i);
      } catch (e) {
        console.error("Failed to paint page layers:", e);
      }
    },
    [paintHighlights, paintDrawings],
  );

  // ------------------------------------------------------------------------------------------
  // reading position

  const flushSave = useCallback(() => {
    const p = pendingSave.current;
    if (!p) return;
    clearTimeout(p.timer);
    pendingSave.current = null;
    lastSaved.current = p.page;
    invoke("update_last_page", { id: pdfId, page: p.page }).catch(() => {});
  }, [pdfId]);

  const scheduleSave = useCallback(
    (page: number) => {
      const known = appStore.getState().pdfs.find((p) => p.id === pdfId);
      if (known && known.last_page !== page) appStore.getState().updatePdfLastPage(pdfId, page);
      if (pendingSave.current) clearTimeout(pendingSave.current.timer);
      else if (lastSaved.current === page) return;
      const timer = setTimeout(flushSave, SAVE_DELAY_MS);
      pendingSave.current = { page, timer };
    },
    [pdfId, flushSave],
  );

  const applyCurrentPage = useCallback(
    (page: number) => {
      columnRef.current?.setCurrentPage(page);
      if (currentRef.current !== page) {
        currentRef.current = page;
        setCurrentPageLocal(page);
      }
      if (paneFieldNow(paneId, "currentPage") !== page) paneAction(paneId, "setCurrentPage")(page);
    },
    [paneId],
  );

  /** The current-page rule after a scroll: window, toolbar, store, the save, closed popups. */
  const trackScroll = useCallback(() => {
    const col = columnRef.current;
    if (!col || suppressed.current) return;
    const page = col.currentPageFromScroll();
    applyCurrentPage(page);
    scheduleSave(page);
    const h = hostedRef.current;
    if (h.freshSelection || h.highlightPopup || h.overlapPicker) updateHosted({ freshSelection: null, highlightPopup: null, overlapPicker: null });
  }, [applyCurrentPage, scheduleSave, updateHosted]);

  // ------------------------------------------------------------------------------------------
  // opening

  useEffect(() => {
    let alive = true;
    paneAction(paneId, "setOutline")([]);
    const known = appStore.getState().pdfs.find((p) => p.id === pdfId);
    lastSaved.current = known?.last_page ?? null;
    let engineTask: { destroy(): Promise<void> } | null = null;
    (async () => {
      try {
        const bytes = await readPdfBytes(filePath);
        if (!alive) return;
        performance.mark("torvane-viewer:bytes");
        const task = openDocument(bytes);
        engineTask = task;
        const doc = await task.promise;
        if (!alive) {
          void doc.destroy();
          return;
        }
        const first = (await doc.getPage(1)).getViewport({ scale: 1 });
        if (!alive) {
          void doc.destroy();
          return;
        }
        docRef.current = doc;
        performance.mark("torvane-viewer:document");
        setOpened({ doc, first: { width: first.width, height: first.height } });
      } catch (e) {
        if (!alive) return;
        setLoadError(errorText(e));
        setLoading(false);
        setTimeout(() => {
          suppressed.current = false;
        }, SUPPRESS_MS);
      }
    })();
    return () => {
      alive = false;
      if (!docRef.current) void engineTask?.destroy().catch(() => {});
    };
  }, [filePath, pdfId, paneId]);

  // Once the document is open and its column is in the page: fit, lay out, record, load.
  useLayoutEffect(() => {
    if (!opened) return;
    const container = pagesRef.current;
    if (!container) return;
    const { doc, first } = opened;
    const fitted = fitScale(container.clientWidth, first.width);
    const col = new PageColumn({
      container,
      doc: doc as unknown as { numPages: number; getPage(n: number): Promise<PageLike> },
      scale: fitted,
      firstPageSize: first,
      devicePixelRatio: () => window.devicePixelRatio || 1,
      buildTextLayer: (page, el, vp) => buildTextLayer(page as never, el, vp),
      onLayersChanged: () => setLayerTick((t) => t + 1),
      paintLayers,
    });
    columnRef.current = col;
    openPanes.set(paneId, col);
    performance.mark("torvane-viewer:column");
    setNumPages(doc.numPages);
    setScale(fitted);
    setOpenedId(pdfId);

    invoke("update_last_opened", { id: pdfId }).catch(() => {});
    const quiet = (p: Promise<unknown>) => p.catch(() => {});
    quiet(paneAction(paneId, "loadHighlights")(pdfId));
    quiet(paneAction(paneId, "loadNotes")(pdfId));
    quiet(paneAction(paneId, "loadDrawings")(pdfId));
    quiet(paneAction(paneId, "loadTextBoxes")(pdfId));
    quiet(paneAction(paneId, "loadFlashcards")(pdfId));
    paneAction(paneId, "setRequestOutlineExtraction")(() => {
      paneAction(paneId, "setOutlineAttempted")(true);
      paneAction(paneId, "setOutlineLoading")(true);
      return hosted.extractOutline(pdfId, doc, paneId).catch((e: unknown) => console.error("[outline]", e));
    });
    paneAction(paneId, "setSelectedNoteId")(null);
    paneAction(paneId, "setCurrentPage")(1);
    // A jump waiting for this document comes next: start drawing where it lands.
    const waiting = paneFieldNow(paneId, "pendingJumpPage");
    col.setCurrentPage(waiting !== null && waiting >= 1 && waiting <= doc.numPages ? waiting : 1);
    setLoading(false);

    // Scroll events of the opening are not the reader's: once they are over, the position the
    // view settled on (a remembered page, say) becomes the current page.
    const timer = setTimeout(() => {
      suppressed.current = false;
      trackScroll();
    }, SUPPRESS_MS);
    return () => {
      clearTimeout(timer);
      col.destroy();
      if (openPanes.get(paneId) === col) openPanes.delete(paneId);
      columnRef.current = null;
    };
    // The column lives as long as the opened document.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [opened]);

  // Leaving: the pending save goes out now, registrations are withdrawn, the document released.
  useEffect(() => {
    return () => {
      flushSave();
      paneAction(paneId, "setJumpToPage")(null);
      paneAction(paneId, "setRequestOutlineExtraction")(null);
      if (lensTimer.current) clearTimeout(lensTimer.current);
      const doc = docRef.current;
      docRef.current = null;
      if (doc) void doc.destroy();
    };
  }, [flushSave, paneId]);

  // ------------------------------------------------------------------------------------------
  // jumps

  const jump = useCallback(
    (page: number) => {
      const col = columnRef.current;
      if (!col || page < 1 || page > col.numPages) return;
      if (suppressed.current) {
        // Nothing has been read yet: land at once and draw the page there.
        col.jumpTo(page, false);
        applyCurrentPage(page);
      } else {
        col.jumpTo(page, true);
      }
    },
    [applyCurrentPage],
  );

  useEffect(() => {
    paneAction(paneId, "setJumpToPage")((page: number) => jump(page));
  }, [jump, paneId]);

  useEffect(() => {
    if (numPages <= 0 || pendingJumpPage === null || openedId !== pdfId) return;
    const col = columnRef.current;
    let frame = 0;
    const run = () => {
      if (col && col.wrappers[pendingJumpPage - 1]) jump(pendingJumpPage);
      paneAction(paneId, "setPendingJumpPage")(null);
    };
    if (col?.wrappers[pendingJumpPage - 1] || pendingJumpPage > numPages) run();
    else frame = requestAnimationFrame(run);
    return () => cancelAnimationFrame(frame);
  }, [numPages, pendingJumpPage, openedId, pdfId, paneId, jump]);

  // ------------------------------------------------------------------------------------------
  // zoom

  const applyScale = useCallback((next: number, anchor?: { x: number; y: number }) => {
    const col = columnRef.current;
    if (!col || next === col.scale) return;
    col.setScale(next, anchor);
    setScale(next);
  }, []);

  const fitToWidth = useCallback(() => {
    const col = columnRef.current;
    const c = pagesRef.current;
    if (!col || !c || !opened) return;
    applyScale(fitScale(c.clientWidth, opened.first.width));
  }, [applyScale, opened]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!(e.ctrlKey || e.metaKey) || isEditable(e.target) || !columnRef.current) return;
      const s = columnRef.current.scale;
      if (e.key === "=" || e.key === "+") applyScale(zoomIn(s));
      else if (e.key === "-" || e.key === "_") applyScale(zoomOut(s));
      else if (e.key === "0") fitToWidth();
      else return;
      e.preventDefault();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [applyScale, fitToWidth]);

  // Wheel with Ctrl zooms around the cursor; the listener is not passive so it can consume it.
  useEffect(() => {
    const c = pagesRef.current;
    if (!c || !opened) return;
    const onWheel = (e: WheelEvent) => {
      if (!e.ctrlKey) return;
      e.preventDefault();
      const col = columnRef.current;
      if (!col) return;
      const next = wheelZoom(col.scale, e.deltaY);
      if (next === col.scale) return;
      const rect = c.getBoundingClientRect();
      applyScale(next, { x: e.clientX - rect.left, y: e.clientY - rect.top });
    };
    c.addEventListener("wheel", onWheel, { passive: false });
    return () => c.removeEventListener("wheel", onWheel);
  }, [opened, applyScale]);

  // ------------------------------------------------------------------------------------------
  // hosted tools

  const ctx: PaneToolContext = useMemo(
    () => ({
      paneId,
      pdfId,
      document: () => docRef.current,
      scale: () => columnRef.current?.scale ?? 1,
      currentPage: () => currentRef.current,
      pageWrappers: () => columnRef.current?.wrappers ?? [],
      viewport: (i: number) => columnRef.current?.viewport(i) ?? null,
      layerCanvas: (i: number, which: "highlight" | "drawing") => columnRef.current?.claimLayer(i, which) ?? null,
      state: () => hostedRef.current,
      update: updateHosted,
      showLensToast,
      showFlashcardToast: (n: number) => setFlashToast(n),
      repaint: (i: number) => paintLayers(i),
    }),
    [paneId, pdfId, updateHosted, showLensToast, paintLayers],
  );

  // Repaints after changes of what the layers show.
  useEffect(() => {
    for (const i of columnRef.current?.paintedPages() ?? []) paintHighlights(i);
  }, [highlights, numPages, scale, activeLens, paintHighlights]);
  useEffect(() => {
    for (const i of columnRef.current?.paintedPages() ?? []) paintDrawings(i);
  }, [drawings, numPages, scale, hostedState.drawingSelection, drawMode, paintDrawings]);

  // Flash of one highlight, three times.
  useEffect(() => {
    if (!flashHighlightId) return;
    const clear = () => appStore.getState().setFlashHighlightId(null);
    const h = highlights.find((x) => x.id === flashHighlightId);
    const color = lensColors[activeLens];
    const col = columnRef.current;
    const i = h ? h.page - 1 : -1;
    if (!h || (color && h.color !== color) || !col || !col.layersOf(i) || !col.viewport(i)) {
      clear();
      return;
    }
    const base = color ? highlights.filter((x) => x.color === color) : highlights;
    let stopped = false;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const wait = (ms: number) =>
      new Promise<void>((r) => {
        timer = setTimeout(r, ms);
      });
    (async () => {
      for (let n = 0; n < 3 && !stopped; n++) {
        paintHighlights(i, h.id, base);
        await wait(FLASH_ON_MS);
        if (stopped) return;
        paintHighlights(i, null, base);
        await wait(FLASH_OFF_MS);
      }
      if (!stopped) clear();
    })();
    return () => {
      stopped = true;
      if (timer) clearTimeout(timer);
    };
    // A flash runs on the request alone; later list changes repaint through their own effect.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [flashHighlightId]);

  // Draw-mode follow-ups.
  const prevDrawMode = useRef(drawMode);
  useEffect(() => {
    if (prevDrawMode.current && !drawMode) {
      paneAction(paneId, "setPlacingTextBox")(false);
      paneAction(paneId, "setEditingTextBoxId")(null);
    }
    prevDrawMode.current = drawMode;
  }, [drawMode, paneId]);
  useEffect(() => {
    if (hostedRef.current.stroke) updateHosted({ stroke: null });
  }, [activeDrawTool, updateHosted]);

  // Document-wide presses and keys; each pane listens for itself.
  useEffect(() => {
    const onDownCapture = (e: MouseEvent) => {
      if (latest.current.drawMode) return;
      const t = e.target as Element | null;
      if (t?.closest?.(".textLayer span, .textLayer br")) return;
      clearTextSelection();
      requestAnimationFrame(clearTextSelection);
      const active = document.activeElement as HTMLElement | null;
      if (active?.classList?.contains("textLayer")) active.blur();
    };
    const onDown = (e: MouseEvent) => {
      const h = hostedRef.current;
      const anyOpen =
        h.freshSelection || h.highlightPopup || h.overlapPicker || h.drawingSelection.size > 0 || latest.current.selectedTextBoxId !== null;
      if (!anyOpen) return;
      const t = e.target as Element | null;
      if (t?.closest?.(".color-picker-popup, .hl-popup, .explain-panel, .drawing-trash-btn, .text-box, .tb-mini-toolbar")) return;
      const keepDrawingSelection = e.shiftKey && !!t?.closest?.(".pdf-page-wrap");
      updateHosted({
        freshSelection: null,
        highlightPopup: null,
        overlapPicker: null,
        ...(keepDrawingSelection ? {} : { drawingSelection: new Set<string>(), deleteButton: null }),
      });
      paneAction(paneId, "setSelectedTextBoxId")(null);
      paneAction(paneId, "setEditingTextBoxId")(null);
      if (latest.current.drawMode && appStore.getState().activeDrawTool === "textbox") paneAction(paneId, "setPlacingTextBox")(true);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        if (latest.current.drawMode) {
          paneAction(paneId, "setDrawMode")(false);
          updateHosted({ stroke: null, drawnInDrawMode: [] });
        }
        updateHosted({
          freshSelection: null,
          highlightPopup: null,
          overlapPicker: null,
          explain: null,
          drawingSelection: new Set(),
          deleteButton: null,
        });
        paneAction(paneId, "setSelectedTextBoxId")(null);
        paneAction(paneId, "setEditingTextBoxId")(null);
        clearTextSelection();
        return;
      }
      // Edits of the document belong to the pane the reader works in.
      if (!latest.current.focused || isEditable(e.target)) return;
      if (e.key === "Delete" || e.key === "Backspace") {
        if (hostedRef.current.drawingSelection.size > 0) {
          void hosted.deleteSelectedDrawings(ctx);
        } else {
          const id = latest.current.selectedTextBoxId;
          if (id) {
            invoke("delete_text_box", { id }).catch((err: unknown) => console.error("Failed to delete text box:", err));
            paneAction(paneId, "removeTextBox")(id);
            paneAction(paneId, "setSelectedTextBoxId")(null);
          }
        }
        return;
      }
      if ((e.ctrlKey || e.metaKey) && (e.key === "c" || e.key === "C" || e.key === "v" || e.key === "V")) {
        if (!columnRef.current?.viewport(currentRef.current - 1)) return;
        void hosted.drawingClipboard(ctx, e.key.toLowerCase() === "c" ? "copy" : "paste");
      }
    };
    document.addEventListener("mousedown", onDownCapture, true);
    document.addEventListener("mousedown", onDown);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onDownCapture, true);
      document.removeEventListener("mousedown", onDown);
      document.removeEventListener("keydown", onKey);
    };
  }, [ctx, paneId, updateHosted]);

  // ------------------------------------------------------------------------------------------
  // toolbar actions

  const toggleDrawMode = () => {
    const on = !latest.current.drawMode;
    paneAction(paneId, "setDrawMode")(on);
    updateHosted({ drawingSelection: new Set(), deleteButton: null, ...(on ? {} : { drawnInDrawMode: [] }) });
  };

  const newNote = async () => {
    try {
      const note = JSON.parse(
        await invoke("create_note", { title: "Untitled", sourcePdfId: pdfId, sourcePage: currentRef.current }),
      ) as Note;
      paneAction(paneId, "addNote")(note);
      paneAction(paneId, "setSelectedNoteId")(note.id);
    } catch (e) {
      console.error("create_note failed:", e);
    }
  };

  // ------------------------------------------------------------------------------------------
  // view

  if (loading && !opened) {
    return (
      <div className="viewer-status">
        <div className="spinner" />
        <p>Loading PDF…</p>
      </div>
    );
  }
  if (loadError) {
    return (
      <div className="viewer-status">
        <p className="viewer-error-title">Could not load PDF</p>
        <p className="viewer-error-detail">{loadError}</p>
      </div>
    );
  }

  const col = columnRef.current;
  const pagesClass = ["pdf-pages"];
  if (drawMode) pagesClass.push("draw-mode-active");
  if (drawMode && activeDrawTool === "textbox" && placingTextBox) pagesClass.push("textbox-place-mode");
  const hintSeen = (() => {
    try {
      return localStorage.getItem(HINT_KEY) === "true";
    } catch {
      return false;
    }
  })();
  const h = hostedState;
  void layerTick;

  return (
    <>
      <div className="pdf-viewer" data-pane={paneId}>
        <button
          type="button"
          className="panel-toggle panel-toggle--right"
          title={rightPanelOpen ? "Collapse notes" : "Expand notes"}
          onClick={() => appStore.getState().setRightPanelOpen(!appStore.getState().rightPanelOpen)}
        >
          <PanelRightIcon />
        </button>
        <div className="lens-float">
          <hosted.LensSwitcher activeLens={activeLens} onSelect={(lens) => paneAction(paneId, "setActiveLens")(lens)} />
        </div>
        {activeLens !== "default" && (
          <button type="button" className="lens-summarize-float" title="Summarize all highlights in this lens" onClick={() => void hosted.summarizeLens(ctx)}>
            <span className="lens-summarize-glyph">✦</span> Summarize Lens
          </button>
        )}
        {activeLens === "flashcards" && (
          <button
            type="button"
            className="lens-generate-flashcards-float"
            title="Generate flashcards from green highlights"
            disabled={isGeneratingFlashcards}
            onClick={() => void hosted.generateLensFlashcards(ctx)}
          >
            {isGeneratingFlashcards ? `Generating ${generationProgress?.done ?? 0}/${generationProgress?.total ?? 0}…` : "🎴 Generate Flashcards"}
          </button>
        )}
        {lensToast !== null && <div className="lens-toast">{lensToast}</div>}
        {flashToast !== null && (
          <div className="flash-gen-toast">
            {flashToast === 1 ? "1 flashcard created" : `${flashToast} flashcards created`}
            <button
              type="button"
              className="flash-gen-toast-btn"
              onClick={() => {
                const sorted = [...flashcards].sort((a, b) => (a.page ?? 0) - (b.page ?? 0));
                appStore.getState().startReview(sorted);
                setFlashToast(null);
              }}
            >
              Review now
            </button>
          </div>
        )}
        <div
          ref={pagesRef}
          className={pagesClass.join(" ")}
          onScroll={trackScroll}
          onMouseUp={(e) => {
            if (drawMode) return;
            if ((e.target as Element).closest(".color-picker-popup, .hl-popup")) return;
            hosted.captureSelection(ctx, e.nativeEvent);
          }}
          onClick={(e) => {
            if (!drawMode) hosted.pickHighlightAt(ctx, e.nativeEvent);
          }}
          onMouseDown={(e) => {
            if (drawMode) hosted.startDrawingStroke(ctx, e.nativeEvent);
          }}
        />
        {col &&
          col.windowPages().map((i) => {
            const l = col.layersOf(i);
            const vp = col.viewport(i);
            if (!l || !vp) return null;
            return createPortal(
              <hosted.TextBoxLayer pageNum={i + 1} viewport={vp} scale={col.scale} textBoxes={textBoxes} paneId={paneId} />,
              l.textBoxHost,
              `tb-${i}-${col.generation(i)}`,
            );
          })}
        {drawMode && (
          <div className="annotation-dock-wrap">
            <hosted.AnnotationDock
              paneId={paneId}
              onUndo={() => void hosted.undoLastDrawing(ctx)}
              onDone={() => {
                paneAction(paneId, "setDrawMode")(false);
                updateHosted({ drawnInDrawMode: [] });
              }}
            />
          </div>
        )}
        <div className="viewer-toolbar-float">
          <ViewerToolbar
            currentPage={currentPage}
            numPages={numPages}
            scale={scale}
            drawMode={drawMode}
            onZoomIn={() => applyScale(zoomIn(scale))}
            onZoomOut={() => applyScale(zoomOut(scale))}
            onFitToWidth={fitToWidth}
            onZoomSet={(f) => applyScale(f)}
            onPageJump={jump}
            onNewNote={() => void newNote()}
            onSummarizePage={() => void hosted.summarizePage(ctx)}
            onToggleDrawMode={toggleDrawMode}
            onExportPdf={() => appStore.getState().setExportDialogOpen(true, pdfId)}
            onGenerateStudyGuide={() => void hosted.generateStudyGuide(ctx)}
            onOpenComparePicker={() => hosted.openComparePicker(ctx)}
          />
          <ComparePicker active={focused} ownPdfId={pdfId} onSelect={(other) => void hosted.compareWithDocument(ctx, other)} />
        </div>
      </div>
      {h.freshSelection && (
        <hosted.ColorPickerPopup
          x={h.freshSelection.x}
          y={h.freshSelection.y}
          onPick={(color) => void hosted.createHighlightFromSelection(ctx, color)}
          onExplain={() => void hosted.explainSelection(ctx)}
          onDismiss={() => {
            clearTextSelection();
            updateHosted({ freshSelection: null });
          }}
          showHint={!hintSeen}
        />
      )}
      {h.explain && <hosted.ExplainPanel panel={h.explain} onClose={() => updateHosted({ explain: null })} onSave={() => void hosted.saveExplanationToNote(ctx)} />}
      {h.overlapPicker && (
        <hosted.OverlapPicker
          x={h.overlapPicker.x}
          y={h.overlapPicker.y}
          highlights={h.overlapPicker.highlights}
          onChoose={(hl) => updateHosted({ overlapPicker: null, highlightPopup: { x: h.overlapPicker!.x, y: h.overlapPicker!.y, highlight: hl } })}
          onDismiss={() => updateHosted({ overlapPicker: null })}
        />
      )}
      {h.highlightPopup && (
        <hosted.HighlightPopup
          x={h.highlightPopup.x}
          y={h.highlightPopup.y}
          highlight={h.highlightPopup.highlight}
          onDelete={async () => {
            const id = h.highlightPopup!.highlight.id;
            try {
              await invoke("delete_highlight", { id });
              paneAction(paneId, "removeHighlight")(id);
            } catch (e) {
              console.error("Failed to delete highlight:", e);
            }
            updateHosted({ highlightPopup: null });
          }}
          onDismiss={() => updateHosted({ highlightPopup: null })}
        />
      )}
      {h.drawingSelection.size > 0 && h.deleteButton && (
        <button
          type="button"
          className="drawing-trash-btn"
          title="Delete drawing (Delete)"
          style={{ position: "fixed", left: h.deleteButton.x + 4, top: h.deleteButton.y, transform: "translateY(-100%) translateY(-4px)" }}
          onClick={() => void hosted.deleteSelectedDrawings(ctx)}
        >
          ×
        </button>
      )}
    </>
  );
}
