// Fills the page's content-security policy with the hashes of its inline scripts, so scripts
// run only from our own origin or when their exact text is known.
import { createHash } from "node:crypto";
import type { Plugin } from "vite";

export const HASHES_PLACEHOLDER = "%INLINE_SCRIPT_HASHES%";

export function inlineScriptHashes(html: string): string[] {
  const hashes: string[] = [];
  for (const m of html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/gi)) {
    if (/\bsrc\s*=/.test(m[1])) continue;
    hashes.push(`'sha256-${createHash("sha256").update(m[2], "utf8").digest("base64")}'`);
  }
  return [...new Set(hashes)];
}

export function fillPolicy(html: string): string {
  return html.replace(HASHES_PLACEHOLDER, inlineScriptHashes(html).join(" "));
}

export function inlineScriptPolicy(): Plugin {
  return {
    name: "torvane-inline-script-policy",
    transformIndexHtml: { order: "post", handler: (html) => fillPolicy(html) },
  };
}
