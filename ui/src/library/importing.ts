// Adding files to the library (picker, drops) and starting their ingestion.
import { ingestPdf } from "../intelligence";
import { appStore } from "../store/appStore";
import { invoke } from "../store/invoke";
import type { Pdf } from "../store/types";
import { isPdfPath } from "./tree";

/** PDFs whose ingestion runs now; a second start for one of them is dropped. */
const running = new Set<string>();

export function isIngesting(pdfId: string): boolean {
  return running.has(pdfId);
}

/** Starts ingestion without waiting; a PDF already being ingested is not started again. */
export function startIngestion(pdfId: string, filepath: string): void {
  if (running.has(pdfId)) return;
  running.add(pdfId);
  let work: Promise<void>;
  try {
    work = ingestPdf(pdfId, filepath);
  } catch (e) {
    work = Promise.reject(e);
  }
  work
    .catch((e: unknown) => console.error("Ingestion failed:", e))
    .finally(() => running.delete(pdfId));
}

function needsIngestion(pdf: Pdf): boolean {
  return pdf.chunk_count === 0 || pdf.chunk_count === null || pdf.chunk_count === undefined;
}

/**
 * Adds each path in order, waiting for each add; a record without chunks gets its ingestion
 * started. The first failure is logged and the paths after it are skipped.
 */
export async function addPaths(paths: readonly string[]): Promise<void> {
  try {
    for (const path of paths) {
      const pdf = await appStore.getState().addPdf(path);
      if (needsIngestion(pdf)) startIngestion(pdf.id, pdf.filepath);
    }
  } catch (e) {
    console.error("Error opening files:", e);
  }
}

/** The system's file picker, then the chosen files added. */
export async function browseAndAdd(): Promise<void> {
  let paths: string[];
  try {
    paths = await invoke("open_file_dialog");
  } catch (e) {
    console.error("Error opening files:", e);
    return;
  }
  await addPaths(paths);
}

/** Files dropped on the window: the PDFs among them, in the dropped order. */
export async function addDroppedPaths(paths: readonly string[]): Promise<void> {
  await addPaths(paths.filter(isPdfPath));
}
