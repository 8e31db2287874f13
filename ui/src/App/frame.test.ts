import { createHash } from "node:crypto";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fillPolicy, inlineScriptHashes } from "../../build-tools/csp";
import { sha256Hex } from "./sha256";
import { dismissSplash } from "./splash";

describe("sha256Hex", () => {
  it.each(["", "abc", "a".repeat(55), "a".repeat(56), "a".repeat(64), "eyJhbGciOi.token-ü-✓".repeat(20)])(
    "matches the reference digest for %#",
    (text) => {
      expect(sha256Hex(text)).toBe(createHash("sha256").update(text, "utf8").digest("hex"));
    },
  );
});

describe("splash", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    document.body.innerHTML = '<div id="splash"></div><div id="root"></div>';
  });
  afterEach(() => vi.useRealTimers());

  const splash = () => document.getElementById("splash");

  it.each([
    ["a session check done after 300 ms waits for 1,200 ms", 300, 900],
    ["one that took 3 s marks it done at once", 3000, 0],
    ["one done at exactly 1,200 ms marks it at once", 1200, 0],
  ])("%s, and removes it 450 ms after marking", (_n, now, wait) => {
    dismissSplash(now);
    if (wait > 0) {
      vi.advanceTimersByTime(wait - 1);
      expect(splash()!.classList.contains("splash-done")).toBe(false);
      vi.advanceTimersByTime(1);
    }
    expect(splash()!.classList.contains("splash-done")).toBe(true);
    vi.advanceTimersByTime(449);
    expect(splash()).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(splash()).toBeNull();
  });

  it("a pending wait is cancelled when the session check starts again", () => {
    const cancel = dismissSplash(100);
    vi.advanceTimersByTime(500);
    cancel();
    vi.advanceTimersByTime(5000);
    expect(splash()!.classList.contains("splash-done")).toBe(false);
  });

  it("does nothing once the splash is gone", () => {
    splash()!.remove();
    expect(() => dismissSplash(0)()).not.toThrow();
  });
});

describe("the page", () => {
  const html = readFileSync(resolve(import.meta.dirname, "../../index.html"), "utf8");

  it("lets scripts run only from our origin or with the hash of their exact text", () => {
    const filled = fillPolicy(html);
    const policy = /Content-Security-Policy"\s+content="([^"]+)"/.exec(filled)![1];
    const scriptSrc = policy.split(";").map((d) => d.trim()).find((d) => d.startsWith("script-src"))!;
    const hashes = inlineScriptHashes(html);
    expect(hashes).toHaveLength(1);
    expect(scriptSrc).toBe(`script-src 'self' 'wasm-unsafe-eval' ${hashes[0]}`);
    expect(policy).not.toMatch(/unsafe-inline'[^;]*script|script-src[^;]*unsafe-inline/);
    expect(filled).not.toMatch(/fonts\.googleapis|fonts\.gstatic/);
  });

  it("holds the splash with its seven letters, the last four at the edge, and an empty root", () => {
    document.documentElement.innerHTML = html.replace(/^<!doctype html>/i, "");
    const letters = [...document.querySelectorAll("#splash .splash-wordmark .sl")];
    expect(letters.map((l) => l.textContent).join("")).toBe("Torvane");
    expect(letters.map((l) => l.classList.contains("sl--edge"))).toEqual([false, false, false, true, true, true, true]);
    expect(document.getElementById("splash")!.getAttribute("aria-hidden")).toBe("true");
    expect(document.getElementById("root")!.childNodes).toHaveLength(0);
    expect(document.title).toBe("Torvane");
  });
});
