import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setInvokeBase } from "../store/invoke";
import { message, openFiles, saveFile } from "./dialog";
import { installLinkHandler, isOutsideLink } from "./opener";
import { relaunch } from "./process";
import { Store } from "./store";
import { check } from "./updater";

type Call = { url: string; args: Record<string, unknown> };

// A stand-in for the native side: answers each facility call from `reply` and records it.
function nativeSide(reply: (facility: string, op: string, args: Record<string, unknown>) => [number, unknown]) {
  const calls: Call[] = [];
  vi.spyOn(globalThis, "fetch").mockImplementation(async (input, init) => {
    const url = String(input);
    const args = JSON.parse(String(init?.body ?? "{}")) as Record<string, unknown>;
    calls.push({ url, args });
    const [, facility, op] = /\/facility\/([^/]+)\/([^/]+)$/.exec(url) ?? [];
    const [status, body] = reply(decodeURIComponent(facility!), decodeURIComponent(op!), args);
    return new Response(JSON.stringify(body), { status });
  });
  return calls;
}

beforeEach(() => setInvokeBase("http://127.0.0.1:9"));
afterEach(() => setInvokeBase(null));

describe("store facility", () => {
  it("names the file in every call and maps a missing value to undefined", async () => {
    const data = new Map<string, unknown>();
    const calls = nativeSide((_f, op, a) => {
      const key = a.key as string;
      if (op === "get") return [200, data.has(key) ? data.get(key) : null];
      if (op === "set") return [200, (data.set(key, a.value), null)];
      if (op === "delete") return [200, data.delete(key)];
      if (op === "entries") return [200, [...data.entries()]];
      if (op === "length") return [200, data.size];
      return [200, null];
    });
    const store = await Store.load("auth.json");
    expect(await store.get("session")).toBeUndefined();
    await store.set("session", { access_token: "a" });
    expect(await store.get("session")).toEqual({ access_token: "a" });
    expect(await store.entries()).toEqual([["session", { access_token: "a" }]]);
    expect(await store.length()).toBe(1);
    expect(await store.delete("session")).toBe(true);
    await store.save();
    expect(calls[0]!.url).toBe("http://127.0.0.1:9/facility/store/load");
    expect(calls.every((c) => c.args.path === "auth.json")).toBe(true);
    expect(calls.map((c) => c.url.split("/").pop())).toEqual([
      "load", "get", "set", "get", "entries", "length", "delete", "save",
    ]);
  });

  it("rejects with the native refusal text", async () => {
    nativeSide(() => [400, "invalid store file name: ../x.json"]);
    await expect(Store.load("../x.json")).rejects.toBe("invalid store file name: ../x.json");
  });
});

describe("dialogs, updater and restart", () => {
  it("passes the question's labels and the file filters", async () => {
    const calls = nativeSide((_f, op) => [200, op === "message" ? true : op === "open" ? ["/a.pdf"] : null]);
    await expect(message("New version", { title: "Update available", okLabel: "Install", cancelLabel: "Later" })).resolves.toBe(true);
    await expect(openFiles({ multiple: true, filters: [{ name: "PDF", extensions: ["pdf"] }] })).resolves.toEqual(["/a.pdf"]);
    await expect(saveFile({ defaultPath: "notes.pdf" })).resolves.toBeNull();
    expect(calls[0]!.args).toEqual({ message: "New version", title: "Update available", okLabel: "Install", cancelLabel: "Later" });
    expect(calls[1]!.args.filters).toEqual([{ name: "PDF", extensions: ["pdf"] }]);
    expect(calls[2]!.args.defaultPath).toBe("notes.pdf");
  });

  it("answers null without an update and installs through the facility otherwise", async () => {
    let next: unknown = null;
    const calls = nativeSide((_f, op) => [200, op === "check" ? next : null]);
    await expect(check()).resolves.toBeNull();
    expect(calls[0]!.args).toEqual({ timeout: 10000 });
    next = { version: "0.2.0", currentVersion: "0.1.10", notes: null, date: null };
    const update = await check({ timeout: 5000 });
    expect(update?.version).toBe("0.2.0");
    await update!.downloadAndInstall();
    await relaunch();
    expect(calls.map((c) => c.url.split("/facility/")[1])).toEqual([
      "updater/check", "updater/check", "updater/download_and_install", "process/restart",
    ]);
  });
});

describe("outside links", () => {
  it.each([
    ["https://torvane.app/terms.html", true],
    ["http://x", true],
    ["mailto:a@b.c", true],
    ["tel:+1", true],
    ["javascript:alert(1)", false],
    ["file:///etc/passwd", false],
    ["/local", false],
    ["", false],
  ])("%s is outside: %s", (url, outside) => {
    expect(isOutsideLink(url)).toBe(outside);
  });

  it("opens target=_blank outside links in the system handler and leaves other clicks alone", async () => {
    const calls = nativeSide(() => [200, null]);
    document.body.innerHTML = `
      <a id="out" href="https://torvane.app/terms.html" target="_blank"><span id="inner">Terms</span></a>
      <a id="same" href="https://torvane.app/x">same tab</a>
      <a id="js" href="javascript:void 0" target="_blank">js</a>`;
    const stop = installLinkHandler(document);
    // Whether the page's handler kept the web view from following; the test then keeps jsdom
    // from navigating either way.
    const click = (id: string) => {
      let prevented = false;
      const after = (e: Event) => {
        prevented = e.defaultPrevented;
        e.preventDefault();
      };
      document.addEventListener("click", after, { once: true });
      document.getElementById(id)!.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true }));
      return prevented;
    };
    expect(click("inner")).toBe(true);
    expect(click("same")).toBe(false);
    expect(click("js")).toBe(false);
    await vi.waitFor(() => expect(calls).toHaveLength(1));
    expect(calls[0]!.url).toBe("http://127.0.0.1:9/facility/shell/open");
    expect(calls[0]!.args).toEqual({ url: "https://torvane.app/terms.html" });
    stop();
    expect(click("inner")).toBe(false);
  });
});
