// The centre column: a full view when one is open, else the document panes with their tabs, else
// an empty state that invites the user to add PDFs. Files dropped on the window land here.
import { useEffect, useMemo, useState } from "react";
import { addDroppedPaths, browseAndAdd } from "../library/importing";
import { DocIcon, SidebarIcon, UploadIcon } from "../library/icons";
import { TrashView } from "../library/TrashView";
import { displayName, recentDocuments } from "../library/tree";
import { useAppStore } from "../store/appStore";
import { listenDragDrop } from "../store/events";
import type { PaneId, Pdf } from "../store/types";
import { warmUpEngine } from "./engine";
import { hosted } from "./hosted";
import { PdfViewerPane } from "./PdfViewerPane";
import { SplitViewPicker } from "./Pickers";
import "./viewer.css";

function Tab(props: { pdf: Pdf; focused: boolean; onFocus(): void; onClose(): void }) {
  return (
    <button type="button" className={`pdf-tab${props.focused ? " pdf-tab--focused" : ""}`} title={props.pdf.filepath} onClick={props.onFocus}>
      <span className="pdf-tab-name">{props.pdf.filename}</span>
      <span
        className="pdf-tab-close"
        title="Close"
        role="button"
        onClick={(e) => {
          e.stopPropagation();
          props.onClose();
        }}
      >
        ×
      </span>
    </button>
  );
}

function EmptyState({ dragging }: { dragging: boolean }) {
  const pdfs = useAppStore((s) => s.pdfs);
  const recent = useMemo(() => recentDocuments(pdfs), [pdfs]);
  return (
    <div className="empty-state-wrap">
      <div className={`drop-zone${dragging ? " drop-zone--dragging" : ""}`}>
        <span className="drop-zone-icon">
          <UploadIcon />
        </span>
        <p className="empty-state-headline">Drop a PDF to begin</p>
        <span className="empty-state-subtext">Drag a file here, or browse your computer</span>
        <button type="button" className="open-btn" onClick={() => void browseAndAdd()}>
          Browse Files
        </button>
      </div>
      {recent.length > 0 && (
        <div className="recent-docs">
          <p className="recent-docs-label">Recent Documents</p>
          <div className="recent-docs-row">
            {recent.map((p) => (
              <button key={p.id} type="button" className="recent-doc-tile" title={p.filepath} onClick={() => useAppStore.getState().selectPdf(p.id)}>
                <span className="recent-doc-icon">
                  <DocIcon size={18} />
                </span>
                <span className="recent-doc-name">{displayName(p.filename)}</span>
                {p.page_count !== null && <span className="recent-doc-meta">{p.page_count} pp</span>}
              </button>
            ))}
          </div>
        </div>
      )}
    </div>
  );
}

/** A pane's box; alone it is a plain holder, so opening or closing pane B keeps pane A's viewer. */
function PaneBox({ pane, focused, pdf, split }: { pane: PaneId; focused: boolean; pdf: Pdf; split: boolean }) {
  return (
    <div
      className={split ? `split-pane${focused ? " split-pane--focused" : ""}` : "single-pane"}
      onMouseDownCapture={() => {
        if (split && useAppStore.getState().focusedPane !== pane) useAppStore.getState().focusPane(pane);
      }}
    >
      <PdfViewerPane key={pdf.id} filePath={pdf.filepath} pdfId={pdf.id} paneId={pane} />
    </div>
  );
}

export function MainArea() {
  const pdfs = useAppStore((s) => s.pdfs);
  const selectedPdfId = useAppStore((s) => s.selectedPdfId);
  const paneBId = useAppStore((s) => s.paneB?.pdfId ?? null);
  const focusedPane = useAppStore((s) => s.focusedPane);
  const leftPanelOpen = useAppStore((s) => s.leftPanelOpen);
  const globalChatOpen = useAppStore((s) => s.globalChatOpen);
  const deckManagerOpen = useAppStore((s) => s.deckManagerOpen);
  const trashViewOpen = useAppStore((s) => s.trashViewOpen);
  const noteWorkspaceOpen = useAppStore((s) => s.noteWorkspaceOpen);
  const graphViewOpen = useAppStore((s) => s.graphViewOpen);
  const [dragging, setDragging] = useState(false);
  const [pickerOpen, setPickerOpen] = useState(false);

  useEffect(() => warmUpEngine(), []);

  useEffect(
    () =>
      listenDragDrop((e) => {
        if (e.type === "enter" || e.type === "over") setDragging(true);
        else if (e.type === "leave") setDragging(false);
        else {
          setDragging(false);
          void addDroppedPaths(Array.isArray(e.paths) ? e.paths : []);
        }
      }),
    [],
  );

  const docA = selectedPdfId ? pdfs.find((p) => p.id === selectedPdfId) : undefined;
  const docB = paneBId ? pdfs.find((p) => p.id === paneBId) : undefined;
  const fullView = globalChatOpen || deckManagerOpen || trashViewOpen || noteWorkspaceOpen || graphViewOpen;
  const s = useAppStore.getState;

  let content;
  if (globalChatOpen) content = <hosted.GlobalChatView />;
  else if (deckManagerOpen) content = <hosted.DeckManager />;
  else if (trashViewOpen) content = <TrashView />;
  else if (noteWorkspaceOpen) content = <hosted.NoteWorkspace />;
  else if (graphViewOpen) content = <hosted.KnowledgeMap />;
  else if (docA)
    content = (
      <div className={docB ? "split-panes" : "single-pane-wrap"}>
        <PaneBox pane="A" focused={focusedPane === "A"} pdf={docA} split={!!docB} />
        {docB && <div className="split-divider" />}
        {docB && <PaneBox pane="B" focused={focusedPane === "B"} pdf={docB} split />}
      </div>
    );
  else content = <EmptyState dragging={dragging} />;

  return (
    <main className={`main-area${dragging ? " main-area--dragging" : ""}`}>
      <button
        type="button"
        className="panel-toggle panel-toggle--left"
        title={leftPanelOpen ? "Collapse library" : "Expand library"}
        onClick={() => s().setLeftPanelOpen(!s().leftPanelOpen)}
      >
        <SidebarIcon />
      </button>
      {docA && !fullView && (
        <div className="pdf-tab-bar">
          <Tab
            pdf={docA}
            focused={focusedPane === "A"}
            onFocus={() => s().focusPane("A")}
            onClose={() => (s().paneB ? s().promoteBToA() : s().selectPdf(null))}
          />
          {docB && <Tab pdf={docB} focused={focusedPane === "B"} onFocus={() => s().focusPane("B")} onClose={() => s().closePaneB()} />}
          {!paneBId && (
            <button type="button" className="pdf-tab-add" title="Open a second PDF side by side" onClick={() => setPickerOpen(true)}>
              +
            </button>
          )}
        </div>
      )}
      <div className="main-content">{content}</div>
      <SplitViewPicker open={pickerOpen} onClose={() => setPickerOpen(false)} />
    </main>
  );
}
