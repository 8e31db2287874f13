// Reading a PDF's bytes for the renderer, and drawing one page at print resolution for OCR.
import type { PDFDocumentProxy } from "pdfjs-dist";
import { invoke } from "../store/invoke";

/** Reads in flight, by path: callers asking for the same file meanwhile share one read. */
const pendingFileReads = new Map<string, Promise<ArrayBuffer>>();

/** The file's bytes; every caller gets its own copy (the renderer's worker takes ownership). */
export async function readPdfBytes(path: string): Promise<Uint8Array> {
  let pending = pendingFileReads.get(path);
  if (!pending) {
    const request = invoke("read_file", { path });
    pending = request;
    pendingFileReads.set(path, request);
    const forget = () => {
      if (pendingFileReads.get(path) === request) pendingFileReads.delete(path);
    };
    request.then(forget, forget);
  }
  const buffer = await pending;
  return new Uint8Array(buffer.slice(0));
}

/** OCR wants 300 pixels per inch of page. */
export const OCR_SCALE = 300 / 72;

/** The page's pixels at 300 dpi, from a canvas not attached to the page. */
export async function renderPageForOcr(doc: PDFDocumentProxy, pageNumber: number): Promise<ImageData> {
  const page = await doc.getPage(pageNumber);
  const viewport = page.getViewport({ scale: OCR_SCALE });
  const canvas = document.createElement("canvas");
  canvas.width = Math.ceil(viewport.width);
  canvas.height = Math.ceil(viewport.height);
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error("Canvas 2D context unavailable");
  await page.render({ canvas, canvasContext: ctx, viewport }).promise;
  return ctx.getImageData(0, 0, canvas.width, canvas.height);
}
