// The saved session in the store file auth.json (key "session"). The shell's store facility
// keeps the tokens protected at rest; they are never logged.
import { Store } from "../shell/store";

export interface StoredSession {
  access_token: string;
  refresh_token: string;
  user_id: string;
  email: string;
}

const AUTH_FILE = "auth.json";
const SESSION_KEY = "session";

let opened: Promise<Store> | null = null;

/** Opens auth.json once per page; a failed open is tried again at the next use. */
export function openAuthStore(): Promise<Store> {
  if (!opened) {
    opened = Store.load(AUTH_FILE).catch((e: unknown) => {
      opened = null;
      throw e;
    });
  }
  return opened;
}

/** For tests: forget the opened handle. */
export function resetAuthStoreForTests(): void {
  opened = null;
}

function isSession(v: unknown): v is StoredSession {
  if (v === null || typeof v !== "object") return false;
  const s = v as Record<string, unknown>;
  return (
    typeof s.access_token === "string" &&
    typeof s.refresh_token === "string" &&
    typeof s.user_id === "string" &&
    typeof s.email === "string"
  );
}

export async function loadSession(): Promise<StoredSession | null> {
  const store = await openAuthStore();
  const value = await store.get<unknown>(SESSION_KEY);
  return isSession(value) ? value : null;
}

export async function saveSession(session: StoredSession): Promise<void> {
  const store = await openAuthStore();
  await store.set(SESSION_KEY, session);
  await store.save();
}

export async function clearSession(): Promise<void> {
  const store = await openAuthStore();
  await store.delete(SESSION_KEY);
  await store.save();
}
