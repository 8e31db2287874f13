// The two document pickers: a second document for split view, and the document to compare with.
import { useEffect, type ReactNode } from "react";
import { CloseIcon, DocIcon } from "../library/icons";
import { useAppStore } from "../store/appStore";
import type { Pdf } from "../store/types";

function PickerModal(props: { title: string; onClose(): void; children: ReactNode }) {
  const { onClose } = props;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose]);
  return (
    <div className="search-overlay" onMouseDown={onClose}>
      <div className="search-modal modal-look picker-modal" onMouseDown={(e) => e.stopPropagation()}>
        <div className="summary-header">
          <span className="summary-title">{props.title}</span>
          <button type="button" className="icon-btn" title="Close" onClick={onClose}>
            <CloseIcon />
          </button>
        </div>
        <div className="search-results">{props.children}</div>
      </div>
    </div>
  );
}

function PdfChoices(props: { pdfs: Pdf[]; disabled?(p: Pdf): boolean; onChoose(p: Pdf): void }) {
  if (props.pdfs.length === 0) return <p className="search-empty">No other documents in your library yet.</p>;
  return (
    <ul className="pdf-list">
      {props.pdfs.map((p) => {
        const off = props.disabled?.(p) ?? false;
        return (
          <li
            key={p.id}
            className={`pdf-item${off ? " pdf-item--disabled" : ""}`}
            title={off ? "Still processing — try again in a moment" : undefined}
            onClick={() => {
              if (!off) props.onChoose(p);
            }}
          >
            <span className="pdf-icon">
              <DocIcon size={13} />
            </span>
            <span className="pdf-name">{p.filename}</span>
            {off && <span className="pdf-status-spinner spinner" title="Processing…" />}
          </li>
        );
      })}
    </ul>
  );
}

export function SplitViewPicker({ open, onClose }: { open: boolean; onClose(): void }) {
  const pdfs = useAppStore((s) => s.pdfs);
  const selectedPdfId = useAppStore((s) => s.selectedPdfId);
  const paneB = useAppStore((s) => s.paneB);
  if (!open) return null;
  const offered = pdfs.filter((p) => p.id !== selectedPdfId && p.id !== paneB?.pdfId);
  return (
    <PickerModal title="Open in split view…" onClose={onClose}>
      <PdfChoices
        pdfs={offered}
        onChoose={(p) => {
          useAppStore.getState().openPaneB(p.id);
          onClose();
        }}
      />
    </PickerModal>
  );
}

/** Shown by the focused pane only, so one request opens one picker; it offers the other documents. */
export function ComparePicker({ onSelect, active, ownPdfId }: { onSelect(pdfId: string): void; active: boolean; ownPdfId: string }) {
  const open = useAppStore((s) => s.comparePickerOpen);
  const pdfs = useAppStore((s) => s.pdfs);
  if (!open || !active) return null;
  const close = () => useAppStore.getState().setComparePickerOpen(false);
  return (
    <PickerModal title="Compare with…" onClose={close}>
      <PdfChoices
        pdfs={pdfs.filter((p) => p.id !== ownPdfId)}
        disabled={(p) => !p.chunk_count}
        onChoose={(p) => {
          close();
          onSelect(p.id);
        }}
      />
    </PickerModal>
  );
}
