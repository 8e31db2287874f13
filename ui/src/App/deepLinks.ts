// Links of the confirmation and password-reset e-mails, delivered as "deep-link://new-url"
// events. Each link is handled once: the digest of its token is recorded before the work starts,
// so a second delivery (also after a restart) is ignored. Tokens themselves are never stored.
import { appStore } from "../store/appStore";
import { sha256Hex } from "./sha256";

export const DEEP_LINK_EVENT = "deep-link://new-url";
export const AUTH_TOKEN_KEY = "torvane_last_processed_auth_token";
export const RESET_TOKEN_KEY = "torvane_last_processed_reset_token";

const CONFIRM_PREFIX = "torvane://auth/confirm";
const RESET_PREFIX = "torvane://auth/reset";

/** Resolves once the start-up session check has ended, so its answer cannot undo a sign-in. */
function whenSessionChecked(): Promise<void> {
  if (!appStore.getState().authLoading) return Promise.resolve();
  return new Promise((resolve) => {
    const stop = appStore.subscribe((s) => {
      if (!s.authLoading) {
        stop();
        resolve();
      }
    });
  });
}

function fragmentParams(url: string): URLSearchParams {
  const hash = url.indexOf("#");
  return new URLSearchParams(hash < 0 ? "" : url.slice(hash + 1));
}

function readMarker(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

function writeMarker(key: string, digest: string): void {
  try {
    window.localStorage.setItem(key, digest);
  } catch {
    // storage refused: the link is still handled this time
  }
}

/** Records the token's digest; false when the same token was handled before. */
function firstTime(key: string, token: string): boolean {
  const digest = sha256Hex(token);
  if (readMarker(key) === digest) return false;
  writeMarker(key, digest);
  return true;
}

export async function handleDeepLink(payload: unknown, showToast: (text: string) => void): Promise<void> {
  if (!Array.isArray(payload) || payload.length === 0) return;
  const url = payload[0];
  if (typeof url !== "string") return;
  const store = appStore.getState();

  if (url.startsWith(CONFIRM_PREFIX)) {
    const params = fragmentParams(url);
    const access = params.get("access_token");
    const refresh = params.get("refresh_token");
    if (!access || !refresh) return;
    if (!firstTime(AUTH_TOKEN_KEY, access)) return;
    await whenSessionChecked();
    const outcome = await appStore.getState().completeEmailVerification(access, refresh);
    if (outcome === "adopted" && appStore.getState().authTokenError === null) {
      showToast("Email confirmed! Welcome to Torvane.");
    }
    return;
  }

  if (url.startsWith(RESET_PREFIX)) {
    const access = fragmentParams(url).get("access_token");
    if (!access) return;
    if (!firstTime(RESET_TOKEN_KEY, access)) return;
    store.setPasswordResetToken(access);
    store.requireAuth();
  }
}
