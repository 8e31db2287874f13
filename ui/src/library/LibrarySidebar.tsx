// The library column: notes, the collection tree with its PDFs, documents synced elsewhere, quick
// views, the import and model banners, and the "New Entry" dock.
import { memo, useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { highlightColorOrder, highlightColors } from "../annotations/colors";
import { useAppStore, appStore } from "../store/appStore";
import { invoke } from "../store/invoke";
import type { Flashcard, Folder, Highlight, Pdf } from "../store/types";
import { dismissPendingAnnotations, importPendingAnnotations } from "../sync";
import { hosted } from "../viewer/hosted";
import {
  BookIcon,
  CardsIcon,
  CheckIcon,
  ChevronIcon,
  ClockIcon,
  CloudIcon,
  DocIcon,
  EyeIcon,
  FolderIcon,
  NotesIcon,
  PinIcon,
  PlusIcon,
  QuoteIcon,
  TrashIcon,
  WarnIcon,
} from "./icons";
import { browseAndAdd, startIngestion } from "./importing";
import {
  clampSidebarWidth,
  dragStarted,
  dropAction,
  groupTree,
  recentOpened,
  rowIndent,
  TOP,
  type Dragged,
  type DropTarget,
  type TreeEntry,
} from "./tree";
import "./library.css";

type QuickView = "recent" | "quotes" | null;
type NewTarget = { parent: string | null } | null;

function logged(text: string, work: () => Promise<unknown>): void {
  let p: Promise<unknown>;
  try {
    p = work();
  } catch (e) {
    p = Promise.reject(e);
  }
  p.catch((e: unknown) => console.error(text, e));
}

function sameSet(a: ReadonlySet<string> | undefined, b: ReadonlySet<string>): boolean {
  if (!a || a.size !== b.size) return false;
  for (const x of b) if (!a.has(x)) return false;
  return true;
}

function colorsOf(list: readonly Highlight[]): Set<string> {
  return new Set(list.map((h) => h.color));
}

/** The colour map: loaded once, then kept in step with the highlights of the open panes. */
function useColorMap(): ReadonlyMap<string, ReadonlySet<string>> {
  const [map, setMap] = useState<ReadonlyMap<string, ReadonlySet<string>>>(() => new Map());
  const selectedPdfId = useAppStore((s) => s.selectedPdfId);
  const highlights = useAppStore((s) => s.highlights);
  const paneB = useAppStore((s) => s.paneB);

  useEffect(() => {
    let alive = true;
    (async () => {
      try {
        const pairs = JSON.parse(await invoke("get_highlight_colors_by_pdf")) as [string, string][];
        const next = new Map<string, Set<string>>();
        for (const [pdfId, color] of pairs) {
          let set = next.get(pdfId);
          if (!set) next.set(pdfId, (set = new Set()));
          set.add(color);
        }
        if (!alive) return;
        // Sets already refreshed from open panes stay: they are newer than the loaded ones.
        setMap((cur) => {
          const merged = new Map<string, ReadonlySet<string>>(next);
          for (const [k, v] of cur) merged.set(k, v);
          return merged;
        });
      } catch (e) {
        console.error("Failed to load highlight colors by PDF:", e);
      }
    })();
    return () => {
      alive = false;
    };
  }, []);

  const replace = useCallback((pdfId: string, colors: Set<string>) => {
    setMap((cur) => {
      if (sameSet(cur.get(pdfId), colors)) return cur;
      const next = new Map(cur);
      next.set(pdfId, colors);
      return next;
    });
  }, []);

  useEffect(() => {
    if (selectedPdfId) replace(selectedPdfId, colorsOf(highlights));
  }, [selectedPdfId, highlights, replace]);
  useEffect(() => {
    if (paneB) replace(paneB.pdfId, colorsOf(paneB.highlights));
  }, [paneB, replace]);
  return map;
}

function Section(props: {
  title: ReactNode;
  icon: ReactNode;
  expanded: boolean;
  onToggle: () => void;
  actions?: ReactNode;
  children: ReactNode;
  className?: string;
}) {
  const onKey = (e: KeyboardEvent) => {
    if (e.target !== e.currentTarget) return;
    if (e.key === "Enter" || e.key === " ") {
      e.preventDefault();
      props.onToggle();
    }
  };
  return (
    <section className={`nav-section${props.className ? ` ${props.className}` : ""}`}>
      <div
        className="nav-section-header nav-section-header--toggle"
        role="button"
        tabIndex={0}
        aria-expanded={props.expanded}
        onClick={(e) => {
          if ((e.target as Element).closest("button")) return;
          props.onToggle();
        }}
        onKeyDown={onKey}
      >
        <span className="nav-section-icon">{props.icon}</span>
        <span className="nav-section-title">{props.title}</span>
        {props.actions && <span className="nav-section-actions">{props.actions}</span>}
      </div>
      <div className={`nav-section-body${props.expanded ? "" : " nav-section-body--collapsed"}`}>
        <div className="nav-section-inner">{props.children}</div>
      </div>
    </section>
  );
}

// ---------------------------------------------------------------------------------------------
// rows

interface RowHandlers {
  onRowPress(e: React.MouseEvent, dragged: Dragged): void;
  consumeClickAfterDrag(): boolean;
}

interface PdfRowProps extends RowHandlers {
  pdf: Pdf;
  depth: number;
  selected: boolean;
  dragging: boolean;
  colors: ReadonlySet<string> | undefined;
  status: string | undefined;
  ocr: { done: number; total: number } | undefined;
}

const PdfRow = memo(function PdfRow(props: PdfRowProps) {
  const { pdf } = props;
  const [renaming, setRenaming] = useState(false);
  const [text, setText] = useState("");
  const cancelRef = useRef(false);
  const inputRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (renaming) {
      inputRef.current?.focus();
      inputRef.current?.select();
    }
  }, [renaming]);

  const commit = () => {
    setRenaming(false);
    const name = text.trim();
    if (name && name !== pdf.filename) logged("Failed to rename PDF:", () => appStore.getState().renamePdf(pdf.id, name));
  };

  const dots = highlightColorOrder.filter((c) => props.colors?.has(c));
  const status = props.status;
  let statusEl: ReactNode = null;
  if (status === "ocr") {
    statusEl = (
      <span className="pdf-status-ocr" title="Recognizing text on scanned pages">
        {props.ocr?.done ?? 0}/{props.ocr?.total ?? 0}
      </span>
    );
  } else if (status === "done") {
    statusEl = (
      <span className="pdf-status-done">
        <CheckIcon size={11} />
      </span>
    );
  } else if (status === "error" || (status === undefined && pdf.chunk_count === 0)) {
    statusEl = (
      <button
        type="button"
        className="pdf-status-error"
        title={status === "error" ? "Indexing failed — click to retry" : "No text extracted — click to re-index"}
        onClick={(e) => {
          e.stopPropagation();
          startIngestion(pdf.id, pdf.filepath);
        }}
      >
        <WarnIcon size={11} />
      </button>
    );
  }

  const cls = ["pdf-item"];
  if (props.selected && !renaming) cls.push("pdf-item--selected");
  if (props.dragging) cls.push("pdf-item--dragging");
  if (pdf.is_pinned) cls.push("pdf-item--pinned");

  return (
    <li
      className={cls.join(" ")}
      title={renaming ? undefined : pdf.filepath}
      style={props.depth > 0 ? { paddingLeft: rowIndent(props.depth) } : undefined}
      data-pdf-id={pdf.id}
      onMouseDown={(e) => {
        if (!renaming) props.onRowPress(e, { kind: "pdf", id: pdf.id });
      }}
      onClick={(e) => {
        if (props.consumeClickAfterDrag()) return;
        if (renaming || (e.target as Element).closest("button, input")) return;
        appStore.getState().selectPdf(pdf.id);
      }}
    >
      <span className="pdf-icon">
        <DocIcon size={13} />
      </span>
      {renaming ? (
        <input
          ref={inputRef}
          className="pdf-rename-input settings-input"
          value={text}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              cancelRef.current = false;
              e.currentTarget.blur();
            } else if (e.key === "Escape") {
              cancelRef.current = true;
              setRenaming(false);
            }
          }}
          onBlur={() => {
            if (cancelRef.current) {
              cancelRef.current = false;
              setRenaming(false);
              return;
            }
            commit();
          }}
          onClick={(e) => e.stopPropagation()}
        />
      ) : (
        <span
          className="pdf-name"
          onDoubleClick={() => {
            cancelRef.current = false;
            setText(pdf.filename);
            setRenaming(true);
          }}
        >
          {pdf.filename}
        </span>
      )}
      {!renaming && dots.length > 0 && (
        <span className="pdf-color-dots">
          {dots.map((c) => (
            <span key={c} className="pdf-color-dot" style={{ background: highlightColors[c].hex }} title={highlightColors[c].label} />
          ))}
        </span>
      )}
      {!renaming && (
        <button
          type="button"
          className={`pdf-pin-btn${pdf.is_pinned ? " pdf-pin-btn--active" : ""}`}
          title={pdf.is_pinned ? "Unpin" : "Pin"}
          onClick={(e) => {
            e.stopPropagation();
            logged("Failed to pin PDF:", () => appStore.getState().setPdfPinned(pdf.id, !pdf.is_pinned));
          }}
        >
          <PinIcon />
        </button>
      )}
      {!renaming && (
        <span className="pdf-item-right">
          {statusEl && <span className="pdf-item-status">{statusEl}</span>}
          <button
            type="button"
            className="pdf-delete-btn"
            title="Move to Trash"
            onClick={(e) => {
              e.stopPropagation();
              logged("Failed to move PDF to trash:", () => appStore.getState().trashPdf(pdf.id));
            }}
          >
            <TrashIcon />
          </button>
        </span>
      )}
    </li>
  );
});

interface TreeCtx extends RowHandlers {
  groups: Map<string, TreeEntry[]>;
  expanded: ReadonlySet<string>;
  toggle(id: string): void;
  expand(id: string): void;
  selectedPdfId: string | null;
  dragged: Dragged | null;
  dropTarget: DropTarget;
  colorMap: ReadonlyMap<string, ReadonlySet<string>>;
  ingestionStatus: Record<string, string>;
  ocrProgress: Record<string, { done: number; total: number }>;
  renamingFolder: string | null;
  setRenamingFolder(id: string | null): void;
  askingDelete: string | null;
  setAskingDelete(id: string | null): void;
  newTarget: NewTarget;
  setNewTarget(t: NewTarget): void;
}

function NewCollectionInput({ parent, depth, onDone }: { parent: string | null; depth: number; onDone: () => void }) {
  const [name, setName] = useState("");
  // Enter creates and then removes the input, whose blur must not create a second time.
  const doneRef = useRef(false);
  const finish = (create: boolean) => {
    if (doneRef.current) return;
    doneRef.current = true;
    onDone();
    const trimmed = name.trim();
    if (create && trimmed) logged("Failed to create collection:", () => appStore.getState().createFolder(trimmed, parent));
  };
  return (
    <li className="pdf-item collection-new-row" style={{ paddingLeft: rowIndent(depth) }}>
      <span className="pdf-icon">
        <FolderIcon size={13} />
      </span>
      <input
        autoFocus
        className="collection-new-input settings-input"
        placeholder="Collection name"
        value={name}
        onChange={(e) => setName(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter") finish(true);
          else if (e.key === "Escape") finish(false);
        }}
        onBlur={() => finish(true)}
      />
    </li>
  );
}

function CollectionRow({ folder, depth, ctx }: { folder: Folder; depth: number; ctx: TreeCtx }) {
  const children = ctx.groups.get(folder.id) ?? [];
  const open = ctx.expanded.has(folder.id);
  const renaming = ctx.renamingFolder === folder.id;
  const asking = ctx.askingDelete === folder.id;
  const [text, setText] = useState("");
  const inputRef = useRef<HTMLInputElement>(null);
  const committedRef = useRef(false);

  useEffect(() => {
    if (renaming) {
      committedRef.current = false;
      inputRef.current?.focus();
      inputRef.current?.select();
    }
  }, [renaming]);

  const commit = () => {
    if (committedRef.current) return;
    committedRef.current = true;
    ctx.setRenamingFolder(null);
    const name = text.trim();
    if (name && name !== folder.name) logged("Failed to rename collection:", () => appStore.getState().renameFolder(folder.id, name));
  };

  const cls = ["pdf-item", "collection-row"];
  if (ctx.dropTarget === folder.id && !(ctx.dragged?.kind === "folder" && ctx.dragged.id === folder.id)) cls.push("collection-row--dragover");
  if (ctx.dragged?.kind === "folder" && ctx.dragged.id === folder.id) cls.push("collection-row--dragging");
  if (folder.is_pinned) cls.push("pdf-item--pinned");
  const hasChildren = children.length > 0 || ctx.newTarget?.parent === folder.id;

  return (
    <>
      <li
        className={cls.join(" ")}
        data-folder-id={folder.id}
        style={{ paddingLeft: rowIndent(depth) - 14 }}
        onMouseDown={(e) => {
          if (!renaming && !asking) ctx.onRowPress(e, { kind: "folder", id: folder.id });
        }}
        onClick={(e) => {
          if (ctx.consumeClickAfterDrag()) return;
          if (renaming || asking) return;
          const t = e.target as Element;
          if (t.closest("input") || (t.closest("button") && !t.closest(".collection-chevron"))) return;
          ctx.toggle(folder.id);
        }}
      >
        <span className={`collection-chevron${open ? " collection-chevron--open" : ""}`}>{hasChildren ? <ChevronIcon size={11} /> : null}</span>
        <span className="pdf-icon collection-icon">
          <FolderIcon size={13} />
        </span>
        {renaming ? (
          <input
            ref={inputRef}
            className="pdf-rename-input settings-input"
            value={text}
            onChange={(e) => setText(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter" || e.key === "Escape") commit();
            }}
            onBlur={commit}
          />
        ) : (
          <span
            className="collection-name"
            title={folder.name}
            onDoubleClick={() => {
              ctx.setAskingDelete(null);
              setText(folder.name);
              ctx.setRenamingFolder(folder.id);
            }}
          >
            {folder.name}
          </span>
        )}
        {asking ? (
          <span className="pdf-confirm">
            <button type="button" className="pdf-confirm-cancel" onClick={() => ctx.setAskingDelete(null)}>
              Cancel
            </button>
            <button
              type="button"
              className="pdf-confirm-delete"
              onClick={() => {
                ctx.setAskingDelete(null);
                logged("Failed to delete collection:", () => appStore.getState().deleteFolder(folder.id));
              }}
            >
              Delete
            </button>
          </span>
        ) : (
          !renaming && (
            <>
              <button
                type="button"
                className={`pdf-pin-btn${folder.is_pinned ? " pdf-pin-btn--active" : ""}`}
                title={folder.is_pinned ? "Unpin" : "Pin"}
                onClick={() => logged("Failed to pin collection:", () => appStore.getState().setFolderPinned(folder.id, !folder.is_pinned))}
              >
                <PinIcon />
              </button>
              <span className="collection-actions">
                <button
                  type="button"
                  className="icon-btn collection-action"
                  title="New sub-collection"
                  onClick={() => {
                    ctx.expand(folder.id);
                    ctx.setNewTarget({ parent: folder.id });
                  }}
                >
                  <PlusIcon />
                </button>
                <button type="button" className="icon-btn collection-action" title="Delete collection" onClick={() => ctx.setAskingDelete(folder.id)}>
                  <TrashIcon />
                </button>
              </span>
            </>
          )
        )}
      </li>
      {open && ctx.newTarget?.parent === folder.id && (
        <NewCollectionInput key={`new-${folder.id}`} parent={folder.id} depth={depth + 1} onDone={() => ctx.setNewTarget(null)} />
      )}
      {open && <Entries entries={children} depth={depth + 1} ctx={ctx} />}
    </>
  );
}

function Entries({ entries, depth, ctx }: { entries: readonly TreeEntry[]; depth: number; ctx: TreeCtx }) {
  return (
    <>
      {entries.map((e) =>
        e.kind === "folder" ? (
          <CollectionRow key={`f-${e.folder.id}`} folder={e.folder} depth={depth} ctx={ctx} />
        ) : (
          <PdfRow
            key={`p-${e.pdf.id}`}
            pdf={e.pdf}
            depth={depth}
            selected={ctx.selectedPdfId === e.pdf.id}
            dragging={ctx.dragged?.kind === "pdf" && ctx.dragged.id === e.pdf.id}
            colors={ctx.colorMap.get(e.pdf.id)}
            status={ctx.ingestionStatus[e.pdf.id]}
            ocr={ctx.ocrProgress[e.pdf.id]}
            onRowPress={ctx.onRowPress}
            consumeClickAfterDrag={ctx.consumeClickAfterDrag}
          />
        ),
      )}
    </>
  );
}

// ---------------------------------------------------------------------------------------------
// banners and hosted sections

function plural(n: number, word: string): string {
  return `${n} ${word}${n === 1 ? "" : "s"}`;
}

function ImportBanner() {
  const prompt = useAppStore((s) => s.pendingImportPrompt);
  const [importing, setImporting] = useState(false);
  const busy = useRef(false);
  if (!prompt) return null;
  const parts: string[] = [];
  if (prompt.highlightCount) parts.push(plural(prompt.highlightCount, "highlight"));
  if (prompt.noteCount) parts.push(plural(prompt.noteCount, "note"));
  if (prompt.flashcardCount) parts.push(plural(prompt.flashcardCount, "flashcard"));
  return (
    <div className="sync-import-banner">
      <div className="sync-import-title">Annotations available from another device</div>
      <div className="sync-import-detail">
        {parts.join(", ")} for {prompt.displayName}
      </div>
      <div className="sync-import-actions">
        <button
          type="button"
          className="sync-import-dismiss"
          disabled={importing}
          onClick={() => logged("Failed to dismiss synced annotations:", () => dismissPendingAnnotations(prompt.contentHash))}
        >
          Dismiss
        </button>
        <button
          type="button"
          className="sync-import-btn"
          disabled={importing}
          onClick={async () => {
            if (busy.current) return;
            busy.current = true;
            setImporting(true);
            try {
              await importPendingAnnotations(prompt.contentHash, prompt.pdfId);
            } catch (e) {
              console.error("Failed to import synced annotations:", e);
            } finally {
              busy.current = false;
              setImporting(false);
            }
          }}
        >
          {importing ? "Importing…" : "Import"}
        </button>
      </div>
    </div>
  );
}

function SyncedElsewhere({ expanded, onToggle }: { expanded: boolean; onToggle: () => void }) {
  const remote = useAppStore((s) => s.remoteOnlyPdfs);
  if (remote.length === 0) return null;
  return (
    <Section
      title={
        <>
          Synced Elsewhere <span className="nav-section-count">{remote.length}</span>
        </>
      }
      icon={<CloudIcon size={13} />}
      expanded={expanded}
      onToggle={onToggle}
    >
      <ul className="pdf-list">
        {remote.map((r) => {
          const name = r.display_name || "Untitled PDF";
          const total = (r.counts?.highlights ?? 0) + (r.counts?.notes ?? 0) + (r.counts?.flashcards ?? 0);
          return (
            <li key={r.content_hash} className="pdf-item pdf-item--remote" title={`${name} — synced from another device. Add this exact file locally to import it.`}>
              <span className="pdf-icon">
                <CloudIcon size={13} />
              </span>
              <span className="pdf-name">{name}</span>
              <span className="pdf-remote-badge">{total}</span>
            </li>
          );
        })}
      </ul>
    </Section>
  );
}

// ---------------------------------------------------------------------------------------------
// the sidebar

export function LibrarySidebar() {
  const pdfs = useAppStore((s) => s.pdfs);
  const folders = useAppStore((s) => s.folders);
  const selectedPdfId = useAppStore((s) => s.selectedPdfId);
  const standaloneNotes = useAppStore((s) => s.standaloneNotes);
  const ingestionStatus = useAppStore((s) => s.ingestionStatus);
  const ocrProgress = useAppStore((s) => s.ocrProgress);
  const isModelLoading = useAppStore((s) => s.isModelLoading);
  const leftPanelOpen = useAppStore((s) => s.leftPanelOpen);
  const trashViewOpen = useAppStore((s) => s.trashViewOpen);
  const colorMap = useColorMap();

  const [width, setWidth] = useState(240);
  const [sections, setSections] = useState({ notes: true, library: true, synced: true, quick: true });
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(() => new Set());
  const [quickView, setQuickView] = useState<QuickView>(null);
  const [quoteIds, setQuoteIds] = useState<ReadonlySet<string> | null>(null);
  const [quotesLoading, setQuotesLoading] = useState(false);
  const [renamingFolder, setRenamingFolder] = useState<string | null>(null);
  const [askingDelete, setAskingDelete] = useState<string | null>(null);
  const [newTarget, setNewTarget] = useState<NewTarget>(null);
  const [dragged, setDragged] = useState<Dragged | null>(null);
  const [dropTarget, setDropTarget] = useState<DropTarget>(null);
  const [menuOpen, setMenuOpen] = useState(false);

  const asideRef = useRef<HTMLElement>(null);
  const dockRef = useRef<HTMLDivElement>(null);
  const clickAfterDrag = useRef(false);
  const quoteRequested = useRef(false);

  useEffect(() => {
    logged("Failed to load standalone notes:", () => appStore.getState().loadStandaloneNotes());
  }, []);

  // Escape anywhere closes a delete question.
  useEffect(() => {
    if (!askingDelete) return;
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (e.key === "Escape") setAskingDelete(null);
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [askingDelete]);

  // A press outside the dock closes its menu.
  useEffect(() => {
    if (!menuOpen) return;
    const onDown = (e: MouseEvent) => {
      if (!dockRef.current?.contains(e.target as Node)) setMenuOpen(false);
    };
    document.addEventListener("mousedown", onDown);
    return () => document.removeEventListener("mousedown", onDown);
  }, [menuOpen]);

  const groups = useMemo(() => groupTree(folders, pdfs), [folders, pdfs]);
  const quickList = useMemo(() => {
    if (quickView === "recent") return recentOpened(pdfs);
    if (quickView === "quotes") return quoteIds ? pdfs.filter((p) => quoteIds.has(p.id)) : [];
    return [];
  }, [quickView, pdfs, quoteIds]);

  const toggle = useCallback((id: string) => {
    setExpanded((cur) => {
      const next = new Set(cur);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });
  }, []);
  const expand = useCallback((id: string) => {
    setExpanded((cur) => (cur.has(id) ? cur : new Set(cur).add(id)));
  }, []);

  const consumeClickAfterDrag = useCallback(() => {
    if (!clickAfterDrag.current) return false;
    clickAfterDrag.current = false;
    return true;
  }, []);

  const onRowPress = useCallback((e: React.MouseEvent, what: Dragged) => {
    if (e.button !== 0) return;
    if ((e.target as Element).closest("button, input")) return;
    e.preventDefault();
    const x0 = e.clientX;
    const y0 = e.clientY;
    let dragging = false;
    let target: DropTarget = null;
    const targetAt = (el: Element | null): DropTarget => {
      if (!el) return null;
      const row = el.closest("[data-folder-id]");
      if (row) return row.getAttribute("data-folder-id");
      return el.closest(".collection-root-drop") ? TOP : null;
    };
    const onMove = (m: MouseEvent) => {
      if (!dragging) {
        if (!dragStarted(m.clientX - x0, m.clientY - y0)) return;
        dragging = true;
        document.body.classList.add("no-select-drag");
        setDragged(what);
      }
      const t = targetAt(m.target as Element | null);
      if (t !== target) {
        target = t;
        setDropTarget(t);
      }
    };
    const onUp = () => {
      window.removeEventListener("mousemove", onMove);
      window.removeEventListener("mouseup", onUp);
      document.body.classList.remove("no-select-drag");
      setDragged(null);
      setDropTarget(null);
      if (!dragging) return;
      clickAfterDrag.current = true;
      // The click that ends a drag lands (if at all) right after this release.
      setTimeout(() => {
        clickAfterDrag.current = false;
      }, 0);
      const action = dropAction(what, target, appStore.getState().folders);
      if (!action) return;
      const s = appStore.getState();
      if (action.kind === "movePdf") logged("Failed to move PDF:", () => s.movePdfToFolder(action.pdfId, action.folderId));
      else logged("Failed to move collection:", () => s.moveFolderToParent(action.folderId, action.parentId));
    };
    window.addEventListener("mousemove", onMove);
    window.addEventListener("mouseup", onUp);
  }, []);

  const onHandlePress = (e: React.MouseEvent) => {
    e.preventDefault();
    const x0 = e.clientX;
    const w0 = width;
    const el = asideRef.current;
    document.body.classList.add("col-resizing");
    let last = w0;
    const onMove = (m: MouseEvent) => {
      last = clampSidebarWidth(w0 + m.clientX - x0);
      el?.style.setProperty("--sidebar-width", `${last}px`);
    };
    const onUp = () => {
      window.removeEventListener("mousemove", onMove);
      window.removeEventListener("mouseup", onUp);
      document.body.classList.remove("col-resizing");
      setWidth(last);
    };
    window.addEventListener("mousemove", onMove);
    window.addEventListener("mouseup", onUp);
  };

  const loadQuotes = async () => {
    if (quoteRequested.current) return;
    quoteRequested.current = true;
    setQuotesLoading(true);
    try {
      const list = JSON.parse(await invoke("get_highlights_by_color", { color: "pink" })) as Highlight[];
      setQuoteIds(new Set(list.map((h) => h.pdf_id)));
    } catch (e) {
      console.error("Failed to load citations & quotes:", e);
      setQuoteIds(new Set());
    } finally {
      setQuotesLoading(false);
    }
  };

  const ctx: TreeCtx = {
    groups,
    expanded,
    toggle,
    expand,
    selectedPdfId,
    dragged,
    dropTarget,
    colorMap,
    ingestionStatus,
    ocrProgress,
    renamingFolder,
    setRenamingFolder,
    askingDelete,
    setAskingDelete,
    newTarget,
    setNewTarget,
    onRowPress,
    consumeClickAfterDrag,
  };

  const top = groups.get(TOP) ?? [];
  const libraryTitle = quickView === "recent" ? "Recent" : quickView === "quotes" ? "Citations & Quotes" : "Library";

  let body: ReactNode;
  if (quickView === null) {
    const rootCls = `pdf-list collection-root-drop${dragged && dropTarget === TOP ? " collection-root-drop--dragover" : ""}`;
    body =
      top.length === 0 && newTarget === null ? (
        <div className="nav-empty">Drop a PDF to begin</div>
      ) : (
        <ul className={rootCls}>
          <Entries entries={top} depth={0} ctx={ctx} />
          {newTarget !== null && newTarget.parent === null && <NewCollectionInput parent={null} depth={0} onDone={() => setNewTarget(null)} />}
        </ul>
      );
  } else if (quickView === "quotes" && quotesLoading) {
    body = <div className="nav-empty">Loading…</div>;
  } else if (quickList.length === 0) {
    body = <div className="nav-empty">{quickView === "recent" ? "No documents opened yet" : "No pink (quote) highlights yet"}</div>;
  } else {
    body = (
      <ul className="pdf-list">
        {quickList.map((p) => (
          <PdfRow
            key={p.id}
            pdf={p}
            depth={0}
            selected={selectedPdfId === p.id}
            dragging={dragged?.kind === "pdf" && dragged.id === p.id}
            colors={colorMap.get(p.id)}
            status={ingestionStatus[p.id]}
            ocr={ocrProgress[p.id]}
            onRowPress={onRowPress}
            consumeClickAfterDrag={consumeClickAfterDrag}
          />
        ))}
      </ul>
    );
  }

  const Outline = hosted.OutlineSection;

  return (
    <aside
      ref={asideRef}
      className={`library-sidebar${leftPanelOpen ? "" : " sidebar-collapsed"}`}
      aria-label="Library"
      style={{ ["--sidebar-width" as string]: `${width}px` }}
    >
      <div className="sidebar-resize-handle" onMouseDown={onHandlePress} />
      {isModelLoading && (
        <div className="nav-model-banner">
          <span className="spinner" /> Downloading AI model…
        </div>
      )}
      <ImportBanner />
      <div className="nav-scroll">
        <Outline />
        <Section
          title={
            <>
              Notes {standaloneNotes.length > 0 && <span className="nav-section-count">{standaloneNotes.length}</span>}
            </>
          }
          icon={<NotesIcon size={13} />}
          expanded={sections.notes}
          onToggle={() => setSections((s) => ({ ...s, notes: !s.notes }))}
          actions={
            <button
              type="button"
              className="icon-btn nav-section-add"
              title="New note"
              onClick={() => logged("Failed to create standalone note:", () => appStore.getState().createStandaloneNote())}
            >
              <PlusIcon />
            </button>
          }
        >
          {standaloneNotes.length === 0 ? (
            <div className="nav-empty">No standalone notes yet</div>
          ) : (
            <ul className="pdf-list">
              {standaloneNotes.map((n) => (
                <li key={n.id}>
                  <button type="button" className="nav-tree-item nav-note-item" onClick={() => appStore.getState().openStandaloneNote(n.id)}>
                    <NotesIcon size={13} />
                    <span className="pdf-name">{n.title || "Untitled"}</span>
                  </button>
                </li>
              ))}
            </ul>
          )}
        </Section>
        <Section
          className="nav-section--library"
          title={
            <>
              {libraryTitle} {quickView === null && pdfs.length > 0 && <span className="nav-section-count">{pdfs.length}</span>}
            </>
          }
          icon={<BookIcon size={13} />}
          expanded={sections.library}
          onToggle={() => setSections((s) => ({ ...s, library: !s.library }))}
          actions={
            quickView === null ? (
              <button
                type="button"
                className="icon-btn nav-section-add"
                title="New collection"
                onClick={() => {
                  setSections((s) => ({ ...s, library: true }));
                  setNewTarget({ parent: null });
                }}
              >
                <PlusIcon />
              </button>
            ) : (
              <button type="button" className="nav-clear-btn" title="Clear filter" onClick={() => setQuickView(null)}>
                Clear
              </button>
            )
          }
        >
          {body}
        </Section>
        <SyncedElsewhere expanded={sections.synced} onToggle={() => setSections((s) => ({ ...s, synced: !s.synced }))} />
        <Section title="Quick Views" icon={<EyeIcon size={13} />} expanded={sections.quick} onToggle={() => setSections((s) => ({ ...s, quick: !s.quick }))}>
          <div className="nav-quick-views">
            <button
              type="button"
              className={`nav-tree-item${quickView === "recent" ? " nav-tree-item--active" : ""}`}
              title="Recently opened documents"
              onClick={() => setQuickView((v) => (v === "recent" ? null : "recent"))}
            >
              <ClockIcon size={13} /> Recent
            </button>
            <button
              type="button"
              className="nav-tree-item"
              title="Documents with flashcard highlights"
              onClick={async () => {
                try {
                  const cards = JSON.parse(await invoke("get_all_flashcards")) as Flashcard[];
                  appStore.getState().startReview(cards);
                } catch (e) {
                  console.error("Failed to load flashcards:", e);
                }
              }}
            >
              <CardsIcon size={13} /> Flashcard Documents
            </button>
            <button
              type="button"
              className={`nav-tree-item${quickView === "quotes" ? " nav-tree-item--active" : ""}`}
              title="Passages marked as quotes or citations"
              onClick={() => {
                if (quickView === "quotes") {
                  setQuickView(null);
                  return;
                }
                setQuickView("quotes");
                void loadQuotes();
              }}
            >
              <QuoteIcon size={13} /> Citations &amp; Quotes
            </button>
            <button
              type="button"
              className={`nav-tree-item${trashViewOpen ? " nav-tree-item--active" : ""}`}
              title="Trashed documents"
              onClick={async () => {
                try {
                  await appStore.getState().loadTrashedPdfs();
                  appStore.getState().setTrashViewOpen(true);
                } catch (e) {
                  console.error("Failed to load trashed PDFs:", e);
                }
              }}
            >
              <TrashIcon size={13} /> Trash
            </button>
          </div>
        </Section>
      </div>
      <div className="nav-bottom-dock" ref={dockRef}>
        {menuOpen && (
          <div className="nav-new-menu" role="menu">
            <button
              type="button"
              role="menuitem"
              className="nav-new-menu-item"
              onClick={() => {
                setMenuOpen(false);
                void browseAndAdd();
              }}
            >
              Import PDF…
            </button>
            <button
              type="button"
              role="menuitem"
              className="nav-new-menu-item"
              onClick={() => {
                setMenuOpen(false);
                logged("Failed to create standalone note:", () => appStore.getState().createStandaloneNote());
              }}
            >
              New Standalone Note
            </button>
          </div>
        )}
        <button type="button" className="nav-new-entry-btn" title="Add a new entry" onClick={() => setMenuOpen((o) => !o)}>
          <PlusIcon size={13} /> New Entry
        </button>
      </div>
    </aside>
  );
}

