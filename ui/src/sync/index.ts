// Annotation sync as the store and the frame call it. This holds the contract only; the sync
// client (push, pull, manifest, pending cache) fills these bodies.
import type { PendingAnnotation } from "../store/types";

/** Restarts the per-PDF quiet timer after which that PDF's annotations are pushed. Never throws. */
export function schedulePush(pdfId: string): void {
  void pdfId;
}

/** Runs a push of that PDF that was held back for want of a content hash, if there is one. */
export function pushAfterContentHash(pdfId: string): void {
  void pdfId;
}

/** Pulls the remote changes of the document with that content hash into the local records. */
export async function syncPull(contentHash: string): Promise<void> {
  void contentHash;
}

/** Forgets the in-memory pull watermark of that content hash (none: nothing). */
export function forgetPullWatermark(contentHash?: string | null): void {
  void contentHash;
}

/** Pulls every local document, refreshes the pending cache and the manifest. */
export async function foregroundSync(): Promise<void> {}

/** Asks the service which documents it holds that this machine lacks. Never rejects. */
export async function refreshManifest(): Promise<void> {}

/** Annotations of that document waiting from another device, or null. */
export async function checkRemoteAnnotations(contentHash: string): Promise<PendingAnnotation | null> {
  void contentHash;
  return null;
}

/** Imports the annotations waiting for that document into it and hides the import banner. */
export async function importPendingAnnotations(contentHash: string, pdfId: string): Promise<void> {
  void contentHash;
  void pdfId;
  throw new Error("Sync is not available in this build.");
}

/** Drops the annotations waiting for that document and hides the import banner. */
export async function dismissPendingAnnotations(contentHash: string): Promise<void> {
  void contentHash;
  throw new Error("Sync is not available in this build.");
}
export { authedFetch, type AuthedRequest } from "./authedFetch";
