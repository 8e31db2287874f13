// Figures of the real window (under Xvfb, see bench.sh), printed, not asserted:
// - process start to window shown and to page ready (the page listening for events);
// - a trivial command's round trip through the window's transport, from the page's own invoke,
//   and through the development server from Chromium (the peer, measured in the same run);
// - fetching the largest embedded asset through the window once it is cached.
import { readdirSync, statSync } from "node:fs";
import { createRequire } from "node:module";
import { join, relative, resolve } from "node:path";
import { childLogs, cleanUp, fresh, killGroup, openSession, start, waitFor, within } from "./lib/window-driver.mjs";

const root = resolve(import.meta.dirname, "..");
const program = join(root, "build", "torvane");
const devserver = join(root, "build", "torvane-devserver");
const dist = join(root, "ui", "dist");
// The interface's own copy of the browser driver.
const { chromium } = createRequire(join(root, "ui", "package.json"))("playwright-core");

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const fmt = (ms) => (ms < 1 ? `${(ms * 1000).toFixed(0)} µs` : `${ms.toFixed(2)} ms`);
const rows = [];
const report = (what, value, target = "") => rows.push([what, value, target]);

function largestAsset() {
  let best = { path: "/index.html", size: 0 };
  const walk = (dir) => {
    for (const name of readdirSync(dir)) {
      const p = join(dir, name);
      const st = statSync(p);
      if (st.isDirectory()) walk(p);
      else if (st.size > best.size) best = { path: "/" + relative(dist, p), size: st.size };
    }
  };
  walk(dist);
  return best;
}

// Sequential calls in batches: the batch mean is exact even where the page's clock is coarse.
const ROUND_TRIP = `
  const [batches, perBatch, done] = arguments;
  (async () => {
    const call = () => window.__torvaneTest.invokeRaw("get_app_data_dir", {});
    for (let i = 0; i < 200; i++) await call();
    const means = [];
    for (let b = 0; b < batches; b++) {
      const t = performance.now();
      for (let i = 0; i < perBatch; i++) await call();
      means.push((performance.now() - t) / perBatch);
    }
    done(means);
  })().catch((e) => done({ error: String(e) }));`;

const FETCH_ASSET = `
  const [path, times, done] = arguments;
  (async () => {
    let size = 0;
    for (let i = 0; i < 3; i++) size = (await (await fetch(path)).arrayBuffer()).byteLength;
    const took = [];
    for (let i = 0; i < times; i++) {
      const t = performance.now();
      for (let j = 0; j < 5; j++) size = (await (await fetch(path)).arrayBuffer()).byteLength;
      took.push((performance.now() - t) / 5);
    }
    done({ took, size });
  })().catch((e) => done({ error: String(e) }));`;

async function startup(runs) {
  const dataHome = fresh("torvane-bench-data-");
  const shown = [];
  const ready = [];
  for (let i = 0; i <= runs; i++) {
    const t0 = process.hrtime.bigint() / 1000n; // CLOCK_MONOTONIC, as the program's trace
    const p = start(program, [], { XDG_DATA_HOME: dataHome, XDG_CACHE_HOME: dataHome, TORVANE_TRACE_STARTUP: "1" });
    try {
      await waitFor("page ready", 30000, () => /torvane-trace page-ready/.test(p.err));
      const at = (what) => BigInt(new RegExp(`torvane-trace ${what} (\\d+)`).exec(p.err)[1]);
      if (i > 0) {
        // The first run creates the data folder and the database; the rest are ordinary starts.
        shown.push(Number(at("window-shown") - t0) / 1000);
        ready.push(Number(at("page-ready") - t0) / 1000);
      }
      process.kill(p.pid, "SIGTERM");
      await within(15000, p.exited, "exit");
    } finally {
      killGroup(p);
    }
  }
  report(`start → window shown (median of ${runs})`, fmt(median(shown)), "200 ms");
  report(`start → page ready (median of ${runs})`, fmt(median(ready)), "600 ms");
}

async function windowTransport(asset) {
  const dataHome = fresh("torvane-bench-data-");
  const session = await openSession({
    program,
    env: { XDG_DATA_HOME: dataHome, XDG_CACHE_HOME: dataHome },
    exitFile: join(fresh("torvane-bench-exit-"), "code"),
  });
  try {
    await session.wd("POST", `${session.s}/url`, { url: "torvane-app://localhost/index.html" });
    await waitFor("the page", 15000, () => session.run("return window.__torvaneTest !== undefined"));
    await session.setScriptTimeout(120000);
    const means = await session.runAsync(ROUND_TRIP, [30, 100], 130000);
    if (means.error) throw new Error(means.error);
    const fetched = await session.runAsync(FETCH_ASSET, [asset.path, 20], 130000);
    if (fetched.error) throw new Error(fetched.error);
    return { roundTrip: median(means), asset: median(fetched.took), size: fetched.size };
  } finally {
    await session.close();
  }
}

async function devserverTransport() {
  const dataHome = fresh("torvane-bench-data-");
  const server = start(devserver, ["--port", "0"], { XDG_DATA_HOME: dataHome });
  const profile = fresh("torvane-bench-chromium-");
  let context;
  try {
    await waitFor("the development server", 15000, () => server.out.includes("\n"));
    const url = server.out.split("\n")[0];
    context = await chromium.launchPersistentContext(profile, {
      executablePath: process.env.CHROMIUM_PATH ?? "/usr/bin/chromium",
      headless: true,
      args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-quic"],
    });
    const page = await context.newPage();
    await page.goto(url);
    await page.waitForFunction(() => window.__torvaneTest !== undefined);
    // The same measuring loop as in the window.
    const direct = await page.evaluate(async () => {
      const call = () => window.__torvaneTest.invokeRaw("get_app_data_dir", {});
      for (let i = 0; i < 200; i++) await call();
      const out = [];
      for (let b = 0; b < 30; b++) {
        const t = performance.now();
        for (let i = 0; i < 100; i++) await call();
        out.push((performance.now() - t) / 100);
      }
      return out;
    });
    return median(direct);
  } finally {
    await context?.close();
    killGroup(server);
  }
}

try {
  const asset = largestAsset();
  await startup(7);
  const win = await windowTransport(asset);
  const dev = await devserverTransport();
  report("trivial command round trip, window (median batch mean)", fmt(win.roundTrip), "1 ms");
  report("trivial command round trip, development server in Chromium", fmt(dev), "(peer)");
  report("  ratio window / development server", `${(win.roundTrip / dev).toFixed(2)}×`);
  report(`largest embedded asset through the window, cached (${asset.path}, ${win.size} bytes; median batch mean)`, fmt(win.asset), "30 ms");
  const width = Math.max(...rows.map((r) => r[0].length));
  console.log(`${"figure".padEnd(width)}  ${"measured".padStart(10)}  target`);
  for (const [what, value, target] of rows) console.log(`${what.padEnd(width)}  ${value.padStart(10)}  ${target}`);
} catch (e) {
  console.log(childLogs());
  console.log("bench failed:", e);
  process.exitCode = 1;
} finally {
  cleanUp();
}
