// Helpers for driving the real window: child processes in their own groups, time-outs, and a
// raw W3C WebDriver session with WebKitWebDriver (the driver starts the program itself).
import { spawn } from "node:child_process";
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

const children = [];
const scratch = [];

export function fresh(prefix) {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  scratch.push(dir);
  return dir;
}

export function freePort() {
  return new Promise((ok, fail) => {
    const srv = createServer();
    srv.listen(0, "127.0.0.1", () => {
      const { port } = srv.address();
      srv.close(() => ok(port));
    });
    srv.on("error", fail);
  });
}

/** A child in its own process group, so everything it starts can be ended with it. */
export function start(cmd, args, env = {}) {
  const child = spawn(cmd, args, { env: { ...process.env, ...env }, detached: true, stdio: ["ignore", "pipe", "pipe"] });
  child.out = "";
  child.err = "";
  child.stdout.on("data", (d) => (child.out += d));
  child.stderr.on("data", (d) => (child.err += d));
  child.exited = new Promise((ok) => child.on("exit", (code, signal) => ok({ code, signal })));
  children.push(child);
  return child;
}

export function killGroup(child) {
  try {
    process.kill(-child.pid, "SIGKILL");
  } catch {
    // already gone
  }
}

/** Ends every child group and removes every scratch folder. */
export function cleanUp() {
  for (const c of children) killGroup(c);
  for (const d of scratch) rmSync(d, { recursive: true, force: true });
}

/** The stderr tails of the children, for a failure report. */
export function childLogs() {
  return children
    .filter((c) => c.err)
    .map((c) => `--- stderr of ${c.spawnargs.join(" ")}\n${c.err.slice(-4000)}`)
    .join("\n");
}

export async function within(ms, promise, what) {
  let timer;
  const t = new Promise((_, fail) => (timer = setTimeout(() => fail(new Error(`${what}: no answer in ${ms} ms`)), ms)));
  try {
    return await Promise.race([promise, t]);
  } finally {
    clearTimeout(timer);
  }
}

export async function waitFor(what, ms, check) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

/**
 * Starts WebKitWebDriver and a session of `program --automation`. The program's exit code is
 * written to `exitFile` by a wrapper, since the driver owns the process.
 */
export async function openSession({ program, env, exitFile }) {
  const wrapper = join(fresh("torvane-driver-bin-"), "torvane");
  writeFileSync(wrapper, `#!/bin/sh\n"${program}" "$@"\necho $? > "${exitFile}"\n`);
  chmodSync(wrapper, 0o755);
  const port = await freePort();
  const driver = start("WebKitWebDriver", [`--port=${port}`], env);
  const base = `http://127.0.0.1:${port}`;
  await waitFor("the driver", 10000, () => fetch(`${base}/status`).then((r) => r.ok, () => false));

  async function wd(method, path, body, ms = 20000) {
    const res = await within(
      ms,
      fetch(`${base}${path}`, {
        method,
        headers: { "Content-Type": "application/json" },
        body: body === undefined ? undefined : JSON.stringify(body),
      }),
      `${method} ${path}`,
    );
    const json = await res.json();
    if (!res.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
    return json.value;
  }

  // POST /session never answers when the program does not take the session: the time-out and
  // the group kill keep that from hanging the run.
  let session;
  try {
    session = await wd(
      "POST",
      "/session",
      {
        capabilities: {
          alwaysMatch: {
            browserName: "torvane",
            "webkitgtk:browserOptions": { binary: wrapper, args: ["--automation"] },
          },
        },
      },
      30000,
    );
  } catch (e) {
    killGroup(driver);
    throw e;
  }
  const s = `/session/${session.sessionId}`;
  return {
    s,
    wd,
    run: (script, args = []) => wd("POST", `${s}/execute/sync`, { script, args }),
    runAsync: (script, args = [], ms = 20000) => wd("POST", `${s}/execute/async`, { script, args }, ms),
    async setScriptTimeout(ms) {
      await wd("POST", `${s}/timeouts`, { script: ms });
    },
    async close() {
      await wd("DELETE", `${s}/window`).catch(() => null);
      await wd("DELETE", s).catch(() => null);
      killGroup(driver);
    },
    kill() {
      killGroup(driver);
    },
  };
}
