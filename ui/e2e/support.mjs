// Shared set-up of the end-to-end tests: a development server on a fresh data folder and
// Debian's Chromium driven headless by playwright-core.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { chromium } from "playwright-core";

const root = resolve(import.meta.dirname, "..", "..");
export const devserverPath = process.env.TORVANE_DEVSERVER ?? join(root, "build", "torvane-devserver");
export const chromiumPath = process.env.CHROMIUM_PATH ?? "/usr/bin/chromium";

/**
 * Starts a development server; resolves with its base URL, token and a stop function. The data
 * and configuration folders are fresh unless `dataHome` names one of an earlier server (a restart).
 */
export async function startDevserver(env = {}, { dataHome: reused } = {}) {
  const dataHome = reused ?? mkdtempSync(join(tmpdir(), "torvane-e2e-"));
  const child = spawn(devserverPath, ["--port", "0"], {
    // The sealing key lives under the configuration folder: keep it out of the user's own.
    env: { ...process.env, XDG_DATA_HOME: dataHome, XDG_CONFIG_HOME: join(dataHome, ".config"), ...env },
    stdio: ["ignore", "pipe", "inherit"],
  });
  const firstLine = await new Promise((resolveLine, reject) => {
    let buf = "";
    const timer = setTimeout(() => reject(new Error("devserver did not start in 15 s")), 15000);
    child.stdout.on("data", (d) => {
      buf += d;
      const nl = buf.indexOf("\n");
      if (nl >= 0) {
        clearTimeout(timer);
        resolveLine(buf.slice(0, nl));
      }
    });
    child.on("exit", (code) => reject(new Error(`devserver exited with ${code}`)));
  });
  const url = new URL(firstLine);
  return {
    url: firstLine,
    origin: url.origin,
    token: url.searchParams.get("token"),
    dataHome,
    /** Ends the server; `keepData` leaves its folders for a restart. */
    async stop({ keepData = false } = {}) {
      child.kill("SIGTERM");
      await new Promise((r) => (child.exitCode !== null ? r() : child.once("exit", r)));
      if (!keepData) rmSync(dataHome, { recursive: true, force: true });
    },
  };
}

/** A headless Chromium with a fresh profile. */
export async function launchBrowser() {
  const profile = mkdtempSync(join(tmpdir(), "torvane-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
      "--disable-quic",
    ],
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
