// The library tree as the sidebar draws it: entries grouped by parent and ordered within each
// group, and what a mouse drag of one row onto another means.
import type { Folder, Pdf } from "../store/types";

export type TreeEntry = { kind: "folder"; folder: Folder } | { kind: "pdf"; pdf: Pdf };

/** Key of the top level in the grouped tree. */
export const TOP = "";

function pinned(e: TreeEntry): boolean {
  return e.kind === "folder" ? e.folder.is_pinned : e.pdf.is_pinned;
}

/**
 * Groups collections by `parent_id` and PDFs by `folder_id` (null: the top level, key TOP).
 * Within a group: pinned before unpinned across both kinds, then collections before PDFs,
 * collections by `order_index`, PDFs in their store order. An entry whose parent is not among
 * the loaded collections is left out.
 */
export function groupTree(folders: readonly Folder[], pdfs: readonly Pdf[]): Map<string, TreeEntry[]> {
  const known = new Set(folders.map((f) => f.id));
  const groups = new Map<string, { entry: TreeEntry; seq: number }[]>();
  let seq = 0;
  const put = (parent: string | null, entry: TreeEntry) => {
    if (parent !== null && !known.has(parent)) return;
    const key = parent ?? TOP;
    let g = groups.get(key);
    if (!g) groups.set(key, (g = []));
    g.push({ entry, seq: seq++ });
  };
  for (const f of folders) put(f.parent_id, { kind: "folder", folder: f });
  for (const p of pdfs) put(p.folder_id, { kind: "pdf", pdf: p });

  const out = new Map<string, TreeEntry[]>();
  for (const [key, list] of groups) {
    list.sort((a, b) => {
      const pa = pinned(a.entry) ? 0 : 1;
      const pb = pinned(b.entry) ? 0 : 1;
      if (pa !== pb) return pa - pb;
      const ka = a.entry.kind === "folder" ? 0 : 1;
      const kb = b.entry.kind === "folder" ? 0 : 1;
      if (ka !== kb) return ka - kb;
      if (a.entry.kind === "folder" && b.entry.kind === "folder") {
        const d = a.entry.folder.order_index - b.entry.folder.order_index;
        if (d !== 0) return d;
      }
      return a.seq - b.seq;
    });
    out.set(
      key,
      list.map((x) => x.entry),
    );
  }
  return out;
}

/** Left indent of a row at a depth (top level 0). */
export function rowIndent(depth: number): number {
  return 28 + 14 * depth;
}

/** True when `candidate` is `ancestor` or lies inside its subtree (walking up the parents). */
export function isInSubtree(candidate: string, ancestor: string, folders: readonly Folder[]): boolean {
  const parentOf = new Map(folders.map((f) => [f.id, f.parent_id]));
  const seen = new Set<string>();
  let cur: string | null | undefined = candidate;
  while (cur != null && !seen.has(cur)) {
    if (cur === ancestor) return true;
    seen.add(cur);
    cur = parentOf.get(cur);
  }
  return false;
}

export type Dragged = { kind: "pdf"; id: string } | { kind: "folder"; id: string };
/** A collection id, TOP for the top-level list, or null for no target. */
export type DropTarget = string | null;

export type DropAction =
  | { kind: "movePdf"; pdfId: string; folderId: string | null }
  | { kind: "moveFolder"; folderId: string; parentId: string | null };

/** What releasing a dragged row over a target does, or null for nothing. */
export function dropAction(dragged: Dragged, target: DropTarget, folders: readonly Folder[]): DropAction | null {
  if (target === null) return null;
  if (dragged.kind === "pdf") return { kind: "movePdf", pdfId: dragged.id, folderId: target === TOP ? null : target };
  const self = folders.find((f) => f.id === dragged.id);
  if (!self) return null;
  if (target === TOP) return self.parent_id === null ? null : { kind: "moveFolder", folderId: self.id, parentId: null };
  if (target === self.id || target === self.parent_id) return null;
  if (isInSubtree(target, self.id, folders)) return null;
  return { kind: "moveFolder", folderId: self.id, parentId: target };
}

/** The drag starts once the pointer has moved this far from the press along either axis. */
export const DRAG_THRESHOLD_PX = 5;

export function dragStarted(dx: number, dy: number): boolean {
  return Math.abs(dx) >= DRAG_THRESHOLD_PX || Math.abs(dy) >= DRAG_THRESHOLD_PX;
}

/** The sidebar's width is kept within these bounds while its handle is dragged. */
export function clampSidebarWidth(w: number): number {
  return Math.min(480, Math.max(160, w));
}

/** Native times carry up to nine fraction digits; cut to milliseconds before parsing. */
export function timeMs(text: string): number {
  const ms = Date.parse(text.replace(/(\.\d{3})\d+/, "$1"));
  return Number.isNaN(ms) ? Date.parse(text) : ms;
}

/** PDFs opened at least once, newest opening first. */
export function recentOpened(pdfs: readonly Pdf[]): Pdf[] {
  return pdfs
    .filter((p) => p.last_opened)
    .map((p, i) => ({ p, i, t: timeMs(p.last_opened!) }))
    .sort((a, b) => (b.t !== a.t && !Number.isNaN(b.t - a.t) ? b.t - a.t : a.i - b.i))
    .map((x) => x.p);
}

/**
 * Time since a moment, as the trash list shows it: "just now", "<m>m ago", "<h>h ago",
 * "<d>d ago", and from seven days on the date in the locale's form.
 */
export function timeSince(moment: string | null, now = Date.now()): string {
  if (!moment) return "";
  const t = timeMs(moment);
  if (Number.isNaN(t)) return "";
  const m = Math.floor((now - t) / 60000);
  if (m < 1) return "just now";
  if (m < 60) return `${m}m ago`;
  const h = Math.floor(m / 60);
  if (h < 24) return `${h}h ago`;
  const d = Math.floor(h / 24);
  if (d < 7) return `${d}d ago`;
  return new Date(t).toLocaleDateString();
}

/** The name a recent-document tile shows: the file name without a final ".pdf" in any case. */
export function displayName(filename: string): string {
  return filename.replace(/\.pdf$/i, "");
}

/** True for a dropped path the library takes. */
export function isPdfPath(path: string): boolean {
  return path.toLowerCase().endsWith(".pdf");
}

/** The main area's recent tiles: by last opening, else by adding, compared as text, newest first. */
export function recentDocuments(pdfs: readonly Pdf[], count = 3): Pdf[] {
  const key = (p: Pdf) => p.last_opened ?? p.ingested_at ?? "";
  return pdfs
    .map((p, i) => ({ p, i, k: key(p) }))
    .sort((a, b) => (a.k === b.k ? a.i - b.i : a.k < b.k ? 1 : -1))
    .slice(0, count)
    .map((x) => x.p);
}
