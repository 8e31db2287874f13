// Sends a free-text message to the maker's service, with the user's token when signed in.
import { refreshSession } from "../account/account";
import { ServiceError, serviceFetch } from "../account/service";
import { loadSession, type StoredSession } from "../account/session";
import { useAppStore } from "../store/appStore";

/** The version the feedback context names (kept apart from the program's own version). */
export const FEEDBACK_APP_VERSION = "0.1.1";
export const FEEDBACK_MAX_LENGTH = 2000;
export const FEEDBACK_COUNTER_FROM = 1800;

export interface FeedbackContext {
  currentPdfName: string | null;
  currentPage: number | null;
  appVersion: string;
}

export function feedbackContext(): FeedbackContext {
  const s = useAppStore.getState();
  const pdf = s.selectedPdfId ? s.pdfs.find((p) => p.id === s.selectedPdfId) : undefined;
  return {
    currentPdfName: pdf?.filename ? pdf.filename : null,
    currentPage: s.selectedPdfId ? s.currentPage : null,
    appVersion: FEEDBACK_APP_VERSION,
  };
}

export async function sendFeedback(message: string, context: FeedbackContext): Promise<void> {
  const session: StoredSession | null = await loadSession().catch(() => null);
  const body = JSON.stringify({ message, context: JSON.stringify(context) });
  const send = (token: string | undefined) =>
    serviceFetch("/feedback", { method: "POST", body, headers: token ? { Authorization: `Bearer ${token}` } : {} });
  try {
    await send(session?.access_token);
  } catch (e) {
    // An expired token is renewed once, as every other signed-in request does.
    if (!(session && e instanceof ServiceError && e.status === 401)) throw e;
    const renewed = await refreshSession(session);
    await send(renewed.access_token);
  }
}
