// The page's one way to reach the native side: `invoke(name, args)` posts the arguments to
// /invoke/<name> on the page's own origin (the window's app scheme, or the development server)
// and settles once, with the answer or with the rejection text itself (a string).
import type { CommandName, Commands } from "./commands.gen";

export type { CommandName, Commands } from "./commands.gen";

type Args<C extends CommandName> = Commands[C]["args"];
type Answer<C extends CommandName> = Commands[C]["answer"];

const TOKEN_KEY = "torvane_devserver_token";

// The development server hands its token to the page in the address; the window needs none.
function transportToken(): string | null {
  try {
    const fromUrl = new URLSearchParams(window.location.search).get("token");
    if (fromUrl) {
      sessionStorage.setItem(TOKEN_KEY, fromUrl);
      return fromUrl;
    }
    return sessionStorage.getItem(TOKEN_KEY);
  } catch {
    return null;
  }
}

let cachedToken: string | null | undefined;
function token(): string | null {
  if (cachedToken === undefined) cachedToken = transportToken();
  return cachedToken;
}

/** Base address of the native side; the page's own origin unless a test sets another. */
let base: string | null = null;
export function setInvokeBase(url: string | null): void {
  base = url;
  cachedToken = undefined;
}

/** Origin of the native side's transport. */
export function nativeOrigin(): string {
  return (base ?? window.location.origin).replace(/\/$/, "");
}

/** Headers every call to the native side carries. */
export function transportHeaders(): Record<string, string> {
  const headers: Record<string, string> = { "Content-Type": "application/json" };
  const t = token();
  if (t) headers["X-Torvane-Token"] = t;
  return headers;
}

function endpoint(name: string): string {
  return `${nativeOrigin()}/invoke/${encodeURIComponent(name)}`;
}

async function decode(res: Response): Promise<unknown> {
  const kind = res.headers.get("X-Torvane-Kind");
  if (kind === "bytes") return res.arrayBuffer();
  return JSON.parse(await res.text());
}

export async function invoke<C extends CommandName>(
  name: C,
  ...rest: Commands[C]["argsRequired"] extends true ? [args: Args<C>] : [args?: Args<C>]
): Promise<Answer<C>> {
  const args = rest[0] ?? {};
  const headers = transportHeaders();
  let res: Response;
  try {
    // The body is a string: a Blob or File sent to the window's scheme takes the web view down.
    res = await fetch(endpoint(name), { method: "POST", headers, body: JSON.stringify(args) });
  } catch (e) {
    throw e instanceof Error ? e.message : String(e);
  }
  if (res.ok) return (await decode(res)) as Answer<C>;
  const text = await res.text();
  let message: unknown = text;
  try {
    message = JSON.parse(text);
  } catch {
    // not JSON: a transport refusal such as 403
  }
  throw typeof message === "string" ? message : text;
}

/** Untyped form for callers that hold a command name as data. */
export function invokeRaw(name: string, args?: Record<string, unknown>): Promise<unknown> {
  return (invoke as (n: string, a?: Record<string, unknown>) => Promise<unknown>)(name, args);
}
