// The real window, driven through WebKitWebDriver (see smoke-window.sh for the set-up).
import assert from "node:assert/strict";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { childLogs, cleanUp, fresh, killGroup, openSession, start, waitFor, within } from "./lib/window-driver.mjs";

const root = resolve(import.meta.dirname, "..");
const program = process.env.TORVANE_BIN ?? join(root, "build", "torvane");
const shotPath = join(root, "build", "smoke-window.png");

// --- WebKitWebDriver -------------------------------------------------------------------------

async function withDriver() {
  const dataHome = fresh("torvane-smoke-data-");
  const exitFile = join(fresh("torvane-smoke-exit-"), "code");
  const session = await openSession({ program, env: { XDG_DATA_HOME: dataHome, XDG_CACHE_HOME: dataHome }, exitFile });
  const { s, wd, run, runAsync } = session;
  try {
    await wd("POST", `${s}/url`, { url: "torvane-app://localhost/index.html" });
    await waitFor("the page's test hooks", 10000, () => run("return window.__torvaneTest !== undefined"));
    assert.equal(await wd("GET", `${s}/title`), "Torvane");

    const invoke = (name, args) =>
      runAsync(
        `const [n, a, done] = arguments;
         const digest = (b) => ({ bytes: b.length, sum: b.reduce((h, x) => (h * 31 + x) >>> 0, 7) });
         window.__torvaneTest.invokeRaw(n, a).then(
           (v) => done({ ok: true, value: v instanceof ArrayBuffer ? digest(new Uint8Array(v)) : v }),
           (e) => done({ ok: false, error: e, type: typeof e }));`,
        [name, args],
      );
    assert.deepEqual(await invoke("get_app_data_dir", {}), { ok: true, value: join(dataHome, "com.torvane.app") });
    assert.deepEqual(await invoke("add_pdf", {}), {
      ok: false,
      error: "invalid args `filepath` for command `add_pdf`: command add_pdf missing required key filepath",
      type: "string",
    });
    assert.equal((await invoke("get_pdf", {})).error, "Command get_pdf not found");

    // Raw bytes: a library file read back whole as an ArrayBuffer.
    const pdf = join(dataHome, "Paper.pdf");
    const pdfBytes = Buffer.concat([Buffer.from("%PDF-1.4\n"), Buffer.alloc(70000, 0xab), Buffer.from("\n%%EOF\n")]);
    writeFileSync(pdf, pdfBytes);
    const added = await invoke("add_pdf", { filepath: pdf });
    assert.equal(added.ok, true, JSON.stringify(added));
    assert.equal(JSON.parse(added.value).filepath, pdf);
    const sum = pdfBytes.reduce((h, x) => (h * 31 + x) >>> 0, 7);
    assert.deepEqual(await invoke("read_file", { path: pdf }), { ok: true, value: { bytes: pdfBytes.length, sum } });

    // Facility operations outside the permission table are refused.
    const exit = await runAsync(
      `const done = arguments[0];
       fetch("/facility/process/exit", { method: "POST", body: "{}" }).then(async (r) => done([r.status, await r.json()]));`,
    );
    assert.equal(exit[0], 400);
    assert.match(exit[1], /process\.exit|not allowed/);

    // Module scripts, style and the page come with the types the web view needs.
    const types = await runAsync(
      `const done = arguments[0];
       const src = document.querySelector("script[type=module]").src;
       Promise.all(["/index.html", src, "/no/such/asset.js"].map((u) => fetch(u).then((r) => r.headers.get("Content-Type"))))
         .then(done);`,
    );
    assert.match(types[0], /^text\/html/);
    assert.match(types[1], /javascript/);
    assert.match(types[2], /^text\/html/);

    // The page never leaves our origin. (A driver's script counts as the user's action, so an
    // https address would open the system's browser; a file address is refused either way.)
    await run(`window.location.href = "file:///etc/hostname"; return null;`);
    await new Promise((r) => setTimeout(r, 300));
    assert.match(await wd("GET", `${s}/url`), /^torvane-app:\/\/localhost\//);

    // The window: 1280 × 800 at first, never below 960 × 600.
    const inner = await run("return [window.innerWidth, window.innerHeight]");
    assert.deepEqual(inner, [1280, 800]);
    await wd("POST", `${s}/window/rect`, { width: 400, height: 300 }).catch(() => null);
    await new Promise((r) => setTimeout(r, 300));
    const shrunk = await run("return [window.innerWidth, window.innerHeight]");
    assert.ok(shrunk[0] >= 960 && shrunk[1] >= 600, `window shrank to ${shrunk}`);
    await wd("POST", `${s}/window/rect`, { width: 1280, height: 800 }).catch(() => null);

    // A screenshot once two frames have been painted.
    await runAsync(`const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(null)));`);
    const png = Buffer.from(await wd("GET", `${s}/screenshot`), "base64");
    writeFileSync(shotPath, png);
    assert.equal(png.subarray(1, 4).toString(), "PNG");

    await wd("DELETE", `${s}/window`);
    await waitFor("the program's exit", 15000, () => existsSync(exitFile) && readFileSync(exitFile, "utf8").trim());
    assert.equal(readFileSync(exitFile, "utf8").trim(), "0", "closing the window ends the program with 0");
    console.log(`smoke: driven window passed (screenshot ${shotPath})`);
  } finally {
    await session.close();
  }
}

// --- the program on its own --------------------------------------------------------------------

async function standalone() {
  const dataHome = fresh("torvane-smoke-data-");
  const env = { XDG_DATA_HOME: dataHome, XDG_CACHE_HOME: dataHome, TORVANE_TRACE_STARTUP: "1" };
  const first = start(program, [], env);
  try {
    await waitFor("the page to report ready", 20000, () => /torvane-trace page-ready/.test(first.err));
    // A later start hands its command line to the running instance and ends.
    const second = start(program, ["torvane://auth/confirm?token=smoke"], env);
    const handed = await within(15000, second.exited, "the second start");
    assert.equal(handed.code, 0, `second start: ${second.err}`);
    assert.equal(first.exitCode, null, "the first instance still runs");
    process.kill(first.pid, "SIGTERM");
    const ended = await within(15000, first.exited, "the end after SIGTERM");
    assert.equal(ended.code, 0, `exit after SIGTERM: ${JSON.stringify(ended)} ${first.err}`);
  } finally {
    killGroup(first);
  }
  console.log("smoke: standalone window passed");

  // A setup hook that fails: the data folder cannot be made under a plain file.
  const file = join(fresh("torvane-smoke-file-"), "not-a-folder");
  writeFileSync(file, "");
  const failing = start(program, [], { XDG_DATA_HOME: file });
  try {
    const r = await within(20000, failing.exited, "the failing start");
    assert.equal(r.code, 101, failing.err);
    assert.match(failing.err, /Failed to setup app: error encountered during setup hook: .+/);
  } finally {
    killGroup(failing);
  }
  console.log("smoke: failing setup hook ends with 101");
}

try {
  if (!existsSync(program)) throw new Error(`${program} is not built`);
  await withDriver();
  await standalone();
} catch (e) {
  console.log(childLogs());
  console.log("smoke failed:", e);
  process.exitCode = 1;
} finally {
  cleanUp();
}
