// Account operations against the maker's service and the restore of the saved session at start.
import { ServiceError, serviceFetch } from "./service";
import { clearSession, loadSession, saveSession, type StoredSession } from "./session";

export interface MeRecord {
  user_id: string;
  email: string;
}

export interface RestoredSession {
  session: StoredSession;
  user: MeRecord;
}

/** The start-up session check gives up after this long; the saved session stays for the next start. */
export const SESSION_CHECK_TIMEOUT_MS = 10_000;

function post(body: unknown, headers?: Record<string, string>) {
  return { method: "POST", body: JSON.stringify(body), headers };
}

function text(v: unknown, what: string): string {
  if (typeof v !== "string" || v === "") throw new Error(`The service answered without ${what}.`);
  return v;
}

export async function signUp(email: string, password: string): Promise<{ email: string }> {
  const address = email.trim();
  await serviceFetch("/auth/signup", post({ email: address, password }));
  return { email: address };
}

export async function signIn(email: string, password: string): Promise<StoredSession> {
  const address = email.trim();
  const r = await serviceFetch("/auth/signin", post({ email: address, password }));
  const session: StoredSession = {
    access_token: text(r.access_token, "an access token"),
    refresh_token: text(r.refresh_token, "a refresh token"),
    user_id: text(r.user_id, "a user id"),
    email: address,
  };
  await saveSession(session);
  return session;
}

export async function fetchMe(accessToken: string): Promise<MeRecord> {
  const r = await serviceFetch("/auth/me", { method: "GET", headers: { Authorization: `Bearer ${accessToken}` } });
  return { user_id: text(r.user_id, "a user id"), email: typeof r.email === "string" ? r.email : "" };
}

let refreshing: Promise<StoredSession> | null = null;

/**
 * Buys a new token pair and saves it. Requests that meet 401 at the same time share one refresh,
 * so a refresh token that the service rotates is spent once.
 */
export function refreshSession(session: StoredSession): Promise<StoredSession> {
  if (refreshing) return refreshing;
  refreshing = (async () => {
    const r = await serviceFetch("/auth/refresh", post({ refresh_token: session.refresh_token }));
    const next: StoredSession = {
      ...session,
      access_token: text(r.access_token, "an access token"),
      refresh_token: text(r.refresh_token, "a refresh token"),
    };
    await saveSession(next);
    return next;
  })().finally(() => {
    refreshing = null;
  });
  return refreshing;
}

export async function resendConfirmation(email: string): Promise<void> {
  await serviceFetch("/auth/resend-confirmation", post({ email: email.trim() }));
}

export async function forgotPassword(email: string): Promise<void> {
  await serviceFetch("/auth/forgot-password", post({ email: email.trim() }));
}

export async function resetPassword(accessToken: string, newPassword: string): Promise<void> {
  await serviceFetch("/auth/reset-password", post({ access_token: accessToken, new_password: newPassword }));
}

/**
 * Takes the tokens of a confirmation link as the session. `confirm` sees the account the tokens
 * belong to first; when it declines nothing is saved and the answer is null.
 */
export async function adoptSessionTokens(
  accessToken: string,
  refreshToken: string,
  confirm?: (me: MeRecord) => Promise<boolean>,
): Promise<StoredSession | null> {
  const me = await fetchMe(accessToken);
  if (confirm && !(await confirm(me))) return null;
  const session: StoredSession = {
    access_token: accessToken,
    refresh_token: refreshToken,
    user_id: me.user_id,
    email: me.email,
  };
  await saveSession(session);
  return session;
}

export async function signOutSession(): Promise<void> {
  await clearSession();
}

/** The service turned the credentials down (as opposed to being unreachable or failing itself). */
function refused(e: unknown): boolean {
  return e instanceof ServiceError && (e.status === 400 || e.status === 401);
}

/**
 * The saved session, checked with the service, with one refresh when the access token is refused.
 * The saved session is removed only when the service refuses the credentials; an unreachable or
 * failing service keeps it for the next start.
 */
export async function restoreSession(): Promise<RestoredSession | null> {
  const stored = await loadSession();
  if (!stored) return null;
  try {
    return { session: stored, user: await fetchMe(stored.access_token) };
  } catch (e) {
    if (!(e instanceof ServiceError && e.status === 401)) throw e;
  }
  let next: StoredSession;
  try {
    next = await refreshSession(stored);
  } catch (e) {
    if (!refused(e)) throw e;
    await clearSession();
    return null;
  }
  try {
    return { session: next, user: await fetchMe(next.access_token) };
  } catch (e) {
    if (!(e instanceof ServiceError && e.status === 401)) throw e;
    await clearSession();
    return null;
  }
}

/** Rejects with a time-out error when `work` has not settled after `ms`. */
export function withTimeout<T>(work: Promise<T>, ms: number, what: string): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${what} timed out after ${ms} ms`)), ms);
    work.then(
      (v) => {
        clearTimeout(timer);
        resolve(v);
      },
      (e: unknown) => {
        clearTimeout(timer);
        reject(e);
      },
    );
  });
}
