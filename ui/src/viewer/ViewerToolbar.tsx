// The floating toolbar of one viewer pane: zoom with presets and entry, draw mode, AI tools, a new
// note, the annotated export, and the page entry.
import { useEffect, useRef, useState } from "react";
import { CaretDownIcon, DownloadIcon, MinusIcon, NoteAddIcon, PenIcon, PlusIcon } from "../library/icons";
import { MAX_SCALE, MIN_SCALE, pageEntry, ZOOM_PRESETS, zoomEntry } from "./zoom";

export interface ViewerToolbarProps {
  currentPage: number;
  numPages: number;
  scale: number;
  drawMode: boolean;
  onZoomIn(): void;
  onZoomOut(): void;
  onFitToWidth(): void;
  onZoomSet(factor: number): void;
  onPageJump(page: number): void;
  onNewNote(): void;
  onSummarizePage(): void;
  onToggleDrawMode(): void;
  onExportPdf(): void;
  onGenerateStudyGuide(): void;
  onOpenComparePicker(): void;
}

/** Closes a menu when the mouse is pressed outside the element. */
function useOutsidePress(open: boolean, ref: React.RefObject<HTMLElement | null>, close: () => void) {
  const closeRef = useRef(close);
  closeRef.current = close;
  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (!ref.current?.contains(e.target as Node)) closeRef.current();
    };
    document.addEventListener("mousedown", onDown);
    return () => document.removeEventListener("mousedown", onDown);
  }, [open, ref]);
}

export function ViewerToolbar(p: ViewerToolbarProps) {
  const [presetsOpen, setPresetsOpen] = useState(false);
  const [zoomEditing, setZoomEditing] = useState(false);
  const [zoomText, setZoomText] = useState("");
  const [pageEditing, setPageEditing] = useState(false);
  const [pageText, setPageText] = useState(String(p.currentPage));
  const [aiOpen, setAiOpen] = useState(false);
  const zoomRef = useRef<HTMLDivElement>(null);
  const aiRef = useRef<HTMLDivElement>(null);
  // Enter ends editing and unmounts the input, whose blur must not apply the entry again.
  const zoomDone = useRef(false);
  const pageDone = useRef(false);

  useOutsidePress(presetsOpen, zoomRef, () => setPresetsOpen(false));
  useOutsidePress(aiOpen, aiRef, () => setAiOpen(false));

  useEffect(() => {
    if (!pageEditing) setPageText(String(p.currentPage));
  }, [p.currentPage, pageEditing]);

  const percent = Math.round(p.scale * 100);

  const finishZoom = (apply: boolean) => {
    if (zoomDone.current) return;
    zoomDone.current = true;
    setZoomEditing(false);
    if (!apply) return;
    const factor = zoomEntry(zoomText);
    if (factor !== null) p.onZoomSet(factor);
  };

  const finishPage = (apply: boolean) => {
    if (pageDone.current) return;
    pageDone.current = true;
    setPageEditing(false);
    const page = apply ? pageEntry(pageText, p.numPages) : null;
    if (page !== null) p.onPageJump(page);
    setPageText(String(p.currentPage));
  };

  return (
    <div className="viewer-toolbar">
      <div className="vt-group">
        <button type="button" className="icon-btn" title="Zoom out (−25%)" disabled={p.scale <= MIN_SCALE} onClick={p.onZoomOut}>
          <MinusIcon />
        </button>
        <div className="zoom-control" ref={zoomRef}>
          {zoomEditing ? (
            <input
              className="zoom-input"
              autoFocus
              value={zoomText}
              onChange={(e) => setZoomText(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === "Enter") finishZoom(true);
                else if (e.key === "Escape") finishZoom(false);
              }}
              onBlur={() => finishZoom(true)}
            />
          ) : (
            <button
              type="button"
              className="zoom-value-btn"
              title="Click to enter zoom %"
              onClick={() => {
                zoomDone.current = false;
                setZoomText(String(percent));
                setZoomEditing(true);
                setPresetsOpen(false);
              }}
            >
              {percent}%
            </button>
          )}
          <button
            type="button"
            className="zoom-arrow-btn"
            title="Zoom presets"
            onClick={() => {
              setPresetsOpen((o) => !o);
              setZoomEditing(false);
            }}
          >
            <CaretDownIcon />
          </button>
          {presetsOpen && (
            <div className="zoom-dropdown">
              <button
                type="button"
                className="zoom-dropdown-item"
                onClick={() => {
                  setPresetsOpen(false);
                  p.onFitToWidth();
                }}
              >
                Fit to width
              </button>
              <div className="zoom-dropdown-sep" />
              {ZOOM_PRESETS.map((z) => (
                <button
                  key={z}
                  type="button"
                  className={`zoom-dropdown-item${z === percent ? " zoom-dropdown-item--active" : ""}`}
                  onClick={() => {
                    setPresetsOpen(false);
                    p.onZoomSet(z / 100);
                  }}
                >
                  {z}%
                </button>
              ))}
            </div>
          )}
        </div>
        <button type="button" className="icon-btn" title="Zoom in (+25%)" disabled={p.scale >= MAX_SCALE} onClick={p.onZoomIn}>
          <PlusIcon size={14} />
        </button>
      </div>
      <div className="vt-group vt-group--push">
        <button
          type="button"
          className={`icon-btn vt-draw-btn${p.drawMode ? " vt-draw-btn--active" : ""}`}
          title={p.drawMode ? "Exit draw mode (Esc)" : "Enter draw mode"}
          onClick={p.onToggleDrawMode}
        >
          <PenIcon />
        </button>
        <div className="vt-ai-menu" ref={aiRef}>
          <button type="button" className={`icon-btn vt-ai-btn${aiOpen ? " vt-ai-btn--active" : ""}`} title="AI tools" onClick={() => setAiOpen((o) => !o)}>
            ✦
          </button>
          {aiOpen && (
            <div className="zoom-dropdown vt-ai-dropdown">
              <button
                type="button"
                className="zoom-dropdown-item"
                onClick={() => {
                  setAiOpen(false);
                  p.onSummarizePage();
                }}
              >
                Summarize this page
              </button>
              <div className="zoom-dropdown-sep" />
              <button
                type="button"
                className="zoom-dropdown-item vt-ai-dropdown-item"
                onClick={() => {
                  setAiOpen(false);
                  p.onGenerateStudyGuide();
                }}
              >
                Generate study guide
              </button>
              <button
                type="button"
                className="zoom-dropdown-item vt-ai-dropdown-item"
                onClick={() => {
                  setAiOpen(false);
                  p.onOpenComparePicker();
                }}
              >
                Compare with document
              </button>
            </div>
          )}
        </div>
        <button type="button" className="icon-btn" title="New note" onClick={p.onNewNote}>
          <NoteAddIcon />
        </button>
        <button type="button" className="icon-btn" title="Export annotated PDF" onClick={p.onExportPdf}>
          <DownloadIcon />
        </button>
      </div>
      <div className="vt-group">
        {pageEditing ? (
          <input
            className="page-jump-input"
            size={3}
            autoFocus
            value={pageText}
            onChange={(e) => setPageText(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") finishPage(true);
              else if (e.key === "Escape") finishPage(false);
            }}
            onBlur={() => finishPage(true)}
          />
        ) : (
          <button
            type="button"
            className="page-jump-btn"
            title="Click to jump to page"
            onClick={() => {
              pageDone.current = false;
              setPageText(String(p.currentPage));
              setPageEditing(true);
            }}
          >
            {p.currentPage}
          </button>
        )}
        <span className="page-total">/ {p.numPages}</span>
      </div>
    </div>
  );
}
