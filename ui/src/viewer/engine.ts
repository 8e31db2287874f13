// The PDF rendering engine as the viewer and ingestion use it. Its worker and its data files
// (character maps, standard fonts, decoders, colour profiles) are served from our own origin.
// The engine loads on first use, so the frame starts without it.
import type { PDFDocumentProxy, PDFPageProxy, PageViewport } from "pdfjs-dist";

export const WORKER_SRC = "/pdf.worker.min.mjs";
const DATA = "/pdfjs/";

type Engine = typeof import("pdfjs-dist");
let engine: Engine | null = null;
let loading: Promise<Engine> | null = null;
/** One worker for every document of the page: a second document opens without starting another. */
let sharedWorker: InstanceType<Engine["PDFWorker"]> | null = null;

/** The engine, with its worker set once for the page before any document opens. */
export function loadEngine(): Promise<Engine> {
  loading ??= import("pdfjs-dist").then((m) => {
    m.GlobalWorkerOptions.workerSrc = WORKER_SRC;
    engine = m;
    return m;
  });
  return loading;
}

/**
 * Loads the engine and starts its worker while the page is idle, so the first document opens as
 * fast as the later ones.
 */
export function warmUpEngine(): void {
  if (typeof Worker === "undefined") return;
  const start = () => {
    loadEngine()
      .then((m) => {
        if (!sharedWorker || sharedWorker.destroyed) sharedWorker = new m.PDFWorker();
      })
      .catch((e: unknown) => console.error("[viewer] the PDF engine did not load:", e));
  };
  if (typeof requestIdleCallback === "function") requestIdleCallback(start, { timeout: 3000 });
  else setTimeout(start, 500);
}

export interface OpeningDocument {
  promise: Promise<PDFDocumentProxy>;
  destroy(): Promise<void>;
}

/** Opens a document from its bytes (the engine takes ownership of the array). */
export function openDocument(bytes: Uint8Array): OpeningDocument {
  let destroyTask: () => Promise<void> = async () => {};
  let cancelled = false;
  const promise = loadEngine().then((m) => {
    if (cancelled) throw new Error("Opening was cancelled");
    if (!sharedWorker || sharedWorker.destroyed) sharedWorker = new m.PDFWorker();
    const task = m.getDocument({
      worker: sharedWorker,
      data: bytes,
      cMapUrl: `${DATA}cmaps/`,
      cMapPacked: true,
      standardFontDataUrl: `${DATA}standard_fonts/`,
      wasmUrl: `${DATA}wasm/`,
      iccUrl: `${DATA}iccs/`,
      // The page's policy forbids eval; the engine then interprets glyph programs instead.
      isEvalSupported: false,
    });
    destroyTask = () => task.destroy();
    return task.promise;
  });
  return {
    promise,
    destroy: () => {
      cancelled = true;
      return destroyTask();
    },
  };
}

export interface TextLayerTask {
  render(): Promise<unknown>;
  cancel(): void;
}

/** A cancellable text layer built from the page's streamed text content. */
export function buildTextLayer(page: PDFPageProxy, container: HTMLElement, viewport: PageViewport): TextLayerTask {
  if (!engine) throw new Error("The PDF engine is not loaded");
  return new engine.TextLayer({
    textContentSource: page.streamTextContent({ includeMarkedContent: true, disableNormalization: true }),
    container,
    viewport,
  });
}
