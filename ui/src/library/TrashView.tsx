// The full view of trashed PDFs: restore one, or delete it for good after a confirmation.
import { useEffect, useState } from "react";
import { appStore, useAppStore } from "../store/appStore";
import { CloseIcon, DocIcon, TrashIcon } from "./icons";
import { timeSince } from "./tree";
import "./library.css";

function logged(text: string, work: () => Promise<unknown>): void {
  work().catch((e: unknown) => console.error(text, e));
}

export function TrashView() {
  const trashed = useAppStore((s) => s.trashedPdfs);
  const [asking, setAsking] = useState<string | null>(null);

  useEffect(() => {
    logged("Failed to load trashed PDFs:", () => appStore.getState().loadTrashedPdfs());
  }, []);

  const n = trashed.length;
  const now = Date.now();
  return (
    <div className="trash-view">
      <div className="gcv-header">
        <span className="gcv-title">Trash</span>
        <span className="gcv-meta">
          {n} document{n === 1 ? "" : "s"}
        </span>
        <button type="button" className="icon-btn gcv-close" title="Close" onClick={() => appStore.getState().setTrashViewOpen(false)}>
          <CloseIcon />
        </button>
      </div>
      {n === 0 ? (
        <div className="dm-empty">
          <p className="dm-empty-title">Trash is empty</p>
          <p className="dm-empty-hint">Documents you remove from your library appear here until you restore or permanently delete them.</p>
        </div>
      ) : (
        <ul className="pdf-list trash-list">
          {trashed.map((p) => {
            const confirming = asking === p.id;
            return (
              <li key={p.id} className={`pdf-item trash-item${confirming ? " pdf-item--confirming" : ""}`}>
                <span className="pdf-icon">
                  <DocIcon size={13} />
                </span>
                <span className="pdf-name">{p.filename}</span>
                <span className="trash-item-time">{timeSince(p.deleted_at, now)}</span>
                <span className="trash-item-actions">
                  {confirming ? (
                    <>
                      <button type="button" className="pdf-confirm-cancel" onClick={() => setAsking(null)}>
                        Cancel
                      </button>
                      <button
                        type="button"
                        className="pdf-confirm-delete"
                        onClick={() => {
                          setAsking(null);
                          logged("Failed to delete PDF:", () => appStore.getState().permanentlyDeletePdf(p.id));
                        }}
                      >
                        Delete forever
                      </button>
                    </>
                  ) : (
                    <>
                      <button
                        type="button"
                        className="trash-restore-btn"
                        title="Restore"
                        onClick={() => logged("Failed to restore PDF:", () => appStore.getState().restorePdf(p.id))}
                      >
                        Restore
                      </button>
                      <button type="button" className="icon-btn trash-delete-btn" title="Delete permanently" onClick={() => setAsking(p.id)}>
                        <TrashIcon />
                      </button>
                    </>
                  )}
                </span>
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}
