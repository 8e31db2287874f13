// Calls of the shell's facility operations (key-value store, dialogs, links, updater, restart):
// `POST /facility/<facility>/<operation>` on the page's own origin, through the same transport as
// the commands. The native side refuses any operation outside the window's permission table.
import { transportHeaders, nativeOrigin } from "../store/invoke";

export async function callFacility<T>(
  facility: string,
  operation: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  const url = `${nativeOrigin()}/facility/${encodeURIComponent(facility)}/${encodeURIComponent(operation)}`;
  let res: Response;
  try {
    res = await fetch(url, { method: "POST", headers: transportHeaders(), body: JSON.stringify(args) });
  } catch (e) {
    throw e instanceof Error ? e.message : String(e);
  }
  const text = await res.text();
  let value: unknown = text;
  try {
    value = JSON.parse(text);
  } catch {
    // a transport refusal such as 403 carries plain text
  }
  if (res.ok) return value as T;
  throw typeof value === "string" ? value : text;
}
