// Requests to the maker's service on behalf of the signed-in user: the stored access token as a
// Bearer token, renewed once when the service answers 401.
import { refreshSession } from "../account/account";
import { serviceBaseUrl } from "../account/config";
import { loadSession } from "../account/session";
import { appStore } from "../store/appStore";

export interface AuthedRequest {
  method?: string;
  body?: string;
  headers?: Record<string, string>;
  signal?: AbortSignal;
}

/** Answers the response itself; the caller checks its status. */
export async function authedFetch(path: string, options: AuthedRequest = {}): Promise<Response> {
  const session = await loadSession();
  if (!session) {
    appStore.getState().clearUser();
    throw new Error("Not authenticated");
  }
  const send = (token: string) =>
    fetch(serviceBaseUrl() + path, {
      method: options.method ?? "GET",
      body: options.body,
      signal: options.signal,
      headers: { "Content-Type": "application/json", ...options.headers, Authorization: `Bearer ${token}` },
    });
  const first = await send(session.access_token);
  if (first.status !== 401) return first;
  const renewed = await refreshSession(session); // a refused refresh fails with the service's error
  return send(renewed.access_token);
}
