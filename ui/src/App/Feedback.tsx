// The floating feedback button and its dialog.
import { useEffect, useRef, useState } from "react";
import { useAppStore } from "../store/appStore";
import { CheckIcon, BubbleIcon } from "./icons";
import { FEEDBACK_COUNTER_FROM, FEEDBACK_MAX_LENGTH, feedbackContext, sendFeedback } from "./feedback";

export function FeedbackButton() {
  return (
    <button
      type="button"
      className="feedback-fab"
      title="Send feedback"
      aria-label="Send feedback"
      onClick={() => useAppStore.getState().setFeedbackModalOpen(true)}
    >
      <BubbleIcon />
    </button>
  );
}

type Status = "idle" | "submitting" | "success" | "error";

export function FeedbackModal() {
  const open = useAppStore((s) => s.feedbackModalOpen);
  const [text, setText] = useState("");
  const [status, setStatus] = useState<Status>("idle");
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const modalRef = useRef<HTMLDivElement>(null);

  const close = () => useAppStore.getState().setFeedbackModalOpen(false);

  useEffect(() => {
    if (!open) return;
    setText("");
    setStatus("idle");
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") close();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [open]);

  useEffect(
    () => () => {
      if (closeTimer.current) clearTimeout(closeTimer.current);
    },
    [],
  );

  if (!open) return null;
  const sending = status === "submitting";
  const trimmed = text.trim();

  const submit = async () => {
    if (!trimmed || sending) return;
    setStatus("submitting");
    try {
      await sendFeedback(trimmed, feedbackContext());
      setStatus("success");
      closeTimer.current = setTimeout(close, 2000);
    } catch {
      setStatus("error");
    }
  };

  return (
    <div
      className="feedback-overlay"
      onMouseDown={(e) => {
        if (!sending && !modalRef.current?.contains(e.target as Node)) close();
      }}
    >
      <div className="feedback-modal" role="dialog" aria-modal="true" aria-labelledby="feedback-title" ref={modalRef}>
        {status === "success" ? (
          <div className="feedback-success">
            <CheckIcon />
            <span>Thanks — we read every message.</span>
          </div>
        ) : (
          <>
            <div>
              <h2 className="feedback-title" id="feedback-title">
                Send feedback
              </h2>
              <p className="feedback-subtitle">Tell us what's working, what's broken, or what you wish Torvane could do.</p>
            </div>
            <textarea
              className="feedback-textarea"
              rows={4}
              autoFocus
              placeholder="What's on your mind?"
              maxLength={FEEDBACK_MAX_LENGTH}
              disabled={sending}
              value={text}
              onChange={(e) => setText(e.target.value.slice(0, FEEDBACK_MAX_LENGTH))}
            />
            {text.length > FEEDBACK_COUNTER_FROM && (
              <div className="feedback-counter">
                {text.length} / {FEEDBACK_MAX_LENGTH}
              </div>
            )}
            {status === "error" && <div className="feedback-error">Something went wrong. Try again.</div>}
            <div className="feedback-footer">
              <button type="button" className="feedback-cancel-btn" disabled={sending} onClick={close}>
                Cancel
              </button>
              <button type="button" className="feedback-submit-btn" disabled={!trimmed || sending} onClick={submit}>
                {sending ? (
                  <>
                    <span className="spinner" aria-hidden="true" /> Sending…
                  </>
                ) : status === "error" ? (
                  "Retry"
                ) : (
                  "Send feedback"
                )}
              </button>
            </div>
          </>
        )}
      </div>
    </div>
  );
}
