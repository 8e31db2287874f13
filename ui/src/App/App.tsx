// The root of the interface: the start-up sequence, the frame's layout, its toasts, the search
// shortcut, deep links, the foreground sync triggers and the update check.
import { useCallback, useEffect, useRef, useState } from "react";
import { AuthModal } from "../account/AuthModal";
import { resendConfirmation } from "../account/account";
import { listen } from "../store/events";
import { setAdoptionConfirm, useAppStore } from "../store/appStore";
import { foregroundSync, refreshManifest } from "../sync";
import { askDialog } from "./askDialog";
import { DEEP_LINK_EVENT, handleDeepLink } from "./deepLinks";
import { FeedbackButton, FeedbackModal } from "./Feedback";
import { IconRail } from "./IconRail";
import {
  CompareOverlay,
  ExportDialog,
  LensSummaryOverlay,
  LibrarySidebar,
  MainArea,
  ReviewMode,
  RightPanel,
  SearchModal,
  SettingsPanel,
  StudyGuideOverlay,
} from "./placeholders";
import { dismissSplash } from "./splash";
import { checkForUpdate } from "./update";

export const TOAST_MS = 3500;

// A confirmation link signs the user in only after they have seen whose account it is: a link
// made by someone else would otherwise sync this user's annotations into a foreign account.
setAdoptionConfirm(async (me) => {
  try {
    return await askDialog(`This confirmation link signs you in to Torvane as ${me.email}. Continue?`, {
      title: "Confirm sign-in",
      okLabel: "Sign in",
      cancelLabel: "Cancel",
    });
  } catch (e) {
    console.error("Failed to ask before signing in:", e);
    return false;
  }
});

function logged(text: string, work: () => Promise<unknown>): void {
  work().catch((e: unknown) => console.error(text, e));
}

/** The loads that start the interface, each on its own; none waits for another. */
function startUp(): void {
  const s = useAppStore.getState();
  logged("Failed to load PDFs:", () => s.loadPdfs());
  logged("Failed to load collections:", () => s.loadFolders());
  logged("Failed to load AI settings:", () => s.loadAiSettings());
  logged("Failed to load UI preferences:", () => s.loadUiPrefs());
  void s.initAuth();
  void checkForUpdate();
  logged("[sync] manifest refresh failed", () => refreshManifest());
  logged("Failed to load the last sync time:", () => s.loadLastSyncedAt());
}

function VerifyEmailToast({ showToast }: { showToast: (text: string) => void }) {
  const open = useAppStore((s) => s.emailVerifyToastOpen);
  const user = useAppStore((s) => s.user);
  if (!open || !user) return null;
  const dismiss = () => useAppStore.getState().dismissEmailVerifyToast();
  return (
    <div className="app-toast app-toast--action" role="status">
      <span>Please verify your email to use AI features. Check your inbox for a confirmation link.</span>
      <button
        type="button"
        className="app-toast-link"
        onClick={() => {
          resendConfirmation(user.email).catch(() => {});
          showToast("Confirmation email sent.");
          dismiss();
        }}
      >
        Resend confirmation
      </button>
      <button type="button" className="app-toast-dismiss" aria-label="Dismiss" onClick={dismiss}>
        ×
      </button>
    </div>
  );
}

export function App() {
  const authLoading = useAppStore((s) => s.authLoading);
  const selectedPdfId = useAppStore((s) => s.selectedPdfId);
  const authPromptOpen = useAppStore((s) => s.authPromptOpen);
  const authPromptReason = useAppStore((s) => s.authPromptReason);

  const [toast, setToast] = useState<string | null>(null);
  const toastTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const showToast = useCallback((text: string) => {
    if (toastTimer.current) clearTimeout(toastTimer.current);
    setToast(text);
    toastTimer.current = setTimeout(() => setToast(null), TOAST_MS);
  }, []);
  const showToastRef = useRef(showToast);
  showToastRef.current = showToast;

  // Start-up runs once per page, also when a development re-mount runs the effect again.
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    startUp();
  }, []);

  useEffect(() => {
    const stopDeepLinks = listen(DEEP_LINK_EVENT, (payload) => {
      handleDeepLink(payload, (t) => showToastRef.current(t)).catch((e: unknown) => console.error("Deep link failed:", e));
    });
    const sync = () => logged("Foreground sync failed:", () => foregroundSync());
    const onVisibility = () => {
      if (document.visibilityState === "visible") sync();
    };
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && e.key === "k") {
        e.preventDefault();
        useAppStore.getState().setSearchModalOpen(true);
      }
    };
    window.addEventListener("focus", sync);
    document.addEventListener("visibilitychange", onVisibility);
    window.addEventListener("keydown", onKey);
    return () => {
      stopDeepLinks();
      window.removeEventListener("focus", sync);
      document.removeEventListener("visibilitychange", onVisibility);
      window.removeEventListener("keydown", onKey);
    };
  }, []);

  useEffect(
    () => () => {
      if (toastTimer.current) clearTimeout(toastTimer.current);
    },
    [],
  );

  useEffect(() => {
    if (authLoading) return;
    return dismissSplash();
  }, [authLoading]);

  if (authLoading) return <div className="app-shell auth-loading-shell" />;

  return (
    <div className="app-shell">
      <div className="app-body">
        <IconRail />
        <LibrarySidebar />
        <MainArea />
        {selectedPdfId && <RightPanel />}
      </div>
      <SettingsPanel />
      <LensSummaryOverlay />
      <StudyGuideOverlay />
      <CompareOverlay />
      <SearchModal />
      <ExportDialog />
      <ReviewMode />
      {authPromptOpen && <AuthModal reason={authPromptReason ?? undefined} />}
      <FeedbackButton />
      <FeedbackModal />
      {toast !== null && (
        <div className="app-toast" role="status">
          {toast}
        </div>
      )}
      <VerifyEmailToast showToast={showToast} />
    </div>
  );
}
