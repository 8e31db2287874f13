// Viewer benchmark (printed, not asserted): a generated 2,000-page PDF opened at page 1,500, time
// until that page's canvas is drawn, in our viewer and in pdf.js's own viewer component
// (pdfjs-dist/web/pdf_viewer) in the same Chromium run; then the peak pixel memory held by
// canvases while reading 40 pages at zoom 3 on a screen of device pixel ratio 2, for both.
import { createServer } from "node:http";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, extname, join, resolve } from "node:path";
import { createRequire } from "node:module";
import { chromium } from "playwright-core";
import { writePdf } from "../e2e/pdfgen.mjs";
import { chromiumPath, startDevserver } from "../e2e/support.mjs";

const RUNS = Number(process.env.BENCH_RUNS ?? 5);
const PAGES = 2000;
const TARGET = 1500;
const DPR = 2;
const require = createRequire(import.meta.url);
const pdfjsRoot = dirname(require.resolve("pdfjs-dist/package.json"));

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const mb = (bytes) => (bytes / 2 ** 20).toFixed(1);

/** The peer: pdf.js's viewer component on a page of its own, served from the package. */
function startPeerServer(pdfPath) {
  const html = `<!doctype html><html><head><meta charset="utf-8">
<link rel="stylesheet" href="/pdfjs/web/pdf_viewer.css">
<style>html,body{margin:0;height:100%;background:#19120a} #viewerContainer{position:absolute;overflow:auto;left:0;top:0}</style>
</head><body><div id="viewerContainer"><div id="viewer" class="pdfViewer"></div></div>
<script type="module">
  const lib = await import("/pdfjs/build/pdf.mjs");
  globalThis.pdfjsLib = lib;
  lib.GlobalWorkerOptions.workerSrc = "/pdfjs/build/pdf.worker.min.mjs";
  const v = await import("/pdfjs/web/pdf_viewer.mjs");
  window.bench = {
    async open(width, height, page) {
      const container = document.getElementById("viewerContainer");
      container.style.width = width + "px";
      container.style.height = height + "px";
      if (window.pdfViewer) {
        window.pdfViewer.setDocument(null);
        await window.pdfDoc.destroy();
        document.getElementById("viewer").replaceChildren();
        container.scrollTop = 0;
      }
      const bytes = new Uint8Array(await (await fetch("/doc.pdf")).arrayBuffer());
      // One worker for every document, as the application keeps one.
      window.worker ??= new lib.PDFWorker();
      const t0 = performance.now();
      const eventBus = new v.EventBus();
      const linkService = new v.PDFLinkService({ eventBus });
      const viewer = new v.PDFViewer({ container, viewer: document.getElementById("viewer"), eventBus, linkService });
      linkService.setViewer(viewer);
      window.pdfViewer = viewer;
      const drawn = new Promise((r) => eventBus.on("pagerendered", (e) => { if (e.pageNumber === page) r(performance.now()); }));
      eventBus.on("pagesinit", () => { viewer.currentScaleValue = "page-width"; viewer.currentPageNumber = page; });
      const doc = await lib.getDocument({ data: bytes, worker: window.worker, cMapUrl: "/pdfjs/cmaps/", cMapPacked: true, standardFontDataUrl: "/pdfjs/standard_fonts/", wasmUrl: "/pdfjs/wasm/" }).promise;
      window.pdfDoc = doc;
      viewer.setDocument(doc);
      linkService.setDocument(doc, null);
      const t1 = await drawn;
      return t1 - t0;
    },
  };
  window.benchReady = true;
</script></body></html>`;
  const server = createServer((req, res) => {
    const url = new URL(req.url, "http://x");
    let body;
    let type = "application/octet-stream";
    if (url.pathname === "/") {
      body = html;
      type = "text/html";
    } else if (url.pathname === "/doc.pdf") {
      body = readFileSync(pdfPath);
      type = "application/pdf";
    } else if (url.pathname.startsWith("/pdfjs/")) {
      const file = resolve(pdfjsRoot, url.pathname.slice("/pdfjs/".length));
      if (!file.startsWith(pdfjsRoot)) {
        res.writeHead(403).end();
        return;
      }
      try {
        body = readFileSync(file);
      } catch {
        res.writeHead(404).end();
        return;
      }
      type = { ".mjs": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml", ".wasm": "application/wasm" }[extname(file)] ?? type;
    } else {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "Content-Type": type });
    res.end(body);
  });
  return new Promise((r) => server.listen(0, "127.0.0.1", () => r({ server, origin: `http://127.0.0.1:${server.address().port}` })));
}

/** Bytes held by every canvas in the page (4 per backing pixel). */
const canvasBytes = () => [...document.querySelectorAll("canvas")].reduce((n, c) => n + c.width * c.height * 4, 0);

async function scrollAndSample(page, scrollerSelector, steps) {
  let peak = 0;
  for (let k = 0; k < steps; k++) {
    await page.evaluate((sel) => {
      const c = document.querySelector(sel);
      c.scrollTop += c.clientHeight * 0.9;
    }, scrollerSelector);
    await page.waitForTimeout(120);
    peak = Math.max(peak, await page.evaluate(canvasBytes));
  }
  await page.waitForTimeout(800);
  return Math.max(peak, await page.evaluate(canvasBytes));
}

async function main() {
  const dir = mkdtempSync(join(tmpdir(), "torvane-viewer-bench-"));
  const pdfPath = writePdf(join(dir, "big.pdf"), { pages: PAGES, title: "Benchmark document" });
  const dev = await startDevserver();
  const peer = await startPeerServer(pdfPath);
  const profile = mkdtempSync(join(tmpdir(), "torvane-bench-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    deviceScaleFactor: DPR,
    viewport: { width: 1280, height: 800 },
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-quic"],
  });
  try {
    const ours = await context.newPage();
    await ours.goto(dev.url);
    await ours.locator(".library-sidebar").waitFor({ timeout: 20000 });
    const id = await ours.evaluate(async (p) => (await window.__torvaneTest.state().addPdf(p)).id, pdfPath);
    await ours.evaluate(([i, p]) => window.__torvaneTest.invokeRaw("update_last_page", { id: i, page: p }), [id, TARGET]);

    const peerPage = await context.newPage();
    await peerPage.goto(peer.origin);
    await peerPage.waitForFunction(() => window.benchReady === true);

    const oursTimes = [];
    const oursOpenTimes = [];
    const peerTimes = [];
    const phases = [];
    let size = null;
    for (let run = 0; run < RUNS; run++) {
      // Ours: from the click on the library row to page 1,500's canvas drawn (reading the file
      // through the command bridge included), and from the document's bytes in hand.
      await ours.evaluate(() => window.__torvaneTest.state().selectPdf(null));
      await ours.evaluate(([i, p]) => window.__torvaneTest.invokeRaw("update_last_page", { id: i, page: p }), [id, TARGET]);
      await ours.evaluate(() => window.__torvaneTest.state().loadPdfs());
      await ours.waitForTimeout(200);
      await ours.bringToFront();
      const r = await ours.evaluate(
        (target) =>
          new Promise((resolveRun, reject) => {
            performance.clearMarks();
            const t0 = performance.now();
            document.querySelector(".nav-section--library .pdf-item .pdf-name").click();
            const timer = setTimeout(() => reject(new Error("page not drawn in 60 s")), 60000);
            const poll = () => {
              const col = window.__torvaneViewer?.get("A");
              const at = col?.drawnAt.get(target - 1);
              if (at !== undefined) {
                clearTimeout(timer);
                const c = document.querySelector(".pdf-pages");
                const mark = (n) => (performance.getEntriesByName(n).at(-1)?.startTime ?? NaN) - t0;
                resolveRun({
                  total: at - t0,
                  width: c.clientWidth,
                  height: c.clientHeight,
                  phases: [mark("torvane-viewer:bytes"), mark("torvane-viewer:document"), mark("torvane-viewer:column")],
                });
              } else setTimeout(poll, 1);
            };
            poll();
          }),
        TARGET,
      );
      oursTimes.push(r.total);
      phases.push(r.phases);
      size = { width: r.width, height: r.height };
      oursOpenTimes.push(r.total - r.phases[0]);

      await peerPage.bringToFront();
      peerTimes.push(await peerPage.evaluate(([w, h, p]) => window.bench.open(w, h, p), [size.width, size.height, TARGET]));
    }

    const warm = (xs) => median(xs.slice(1));
    console.log(`viewer: open a ${PAGES}-page PDF at page ${TARGET} until that page is drawn (DPR ${DPR}, ${size.width}x${size.height} px)`);
    console.log(`  first open (engine worker starting), bytes in hand to drawn: torvane ${oursOpenTimes[0].toFixed(0)} ms, pdf.js PDFViewer ${peerTimes[0].toFixed(0)} ms`);
    console.log(`  later opens, median of ${RUNS - 1}, bytes in hand to drawn:`);
    console.log(`    torvane           ${warm(oursOpenTimes).toFixed(0)} ms   runs ${oursOpenTimes.slice(1).map((t) => t.toFixed(0)).join(" ")}`);
    console.log(`    pdf.js PDFViewer  ${warm(peerTimes).toFixed(0)} ms   runs ${peerTimes.slice(1).map((t) => t.toFixed(0)).join(" ")}`);
    console.log(`    ratio torvane / pdf.js  ${(warm(oursOpenTimes) / warm(peerTimes)).toFixed(2)}`);
    const ph = (k) => warm(phases.map((p) => p[k])).toFixed(0);
    console.log(`  torvane from the click on the library row: file read through the bridge ${ph(0)} ms, document open ${ph(1)} ms, pages laid out ${ph(2)} ms, page drawn ${warm(oursTimes).toFixed(0)} ms`);

    // Canvas memory at zoom 3.
    await ours.getByTitle("Zoom presets").click();
    await ours.locator(".zoom-dropdown-item", { hasText: "300%" }).click();
    await ours.waitForTimeout(1500);
    const oursPeak = await scrollAndSample(ours, ".pdf-pages", 40);
    await peerPage.evaluate(() => {
      window.pdfViewer.currentScale = 3;
    });
    await peerPage.waitForTimeout(1500);
    const peerPeak = await scrollAndSample(peerPage, "#viewerContainer", 40);
    const budget = 7 * 2 ** 23 * 4;
    console.log(`canvas memory while reading 40 screens at zoom 3 (DPR ${DPR}), peak of all canvases' backing pixels`);
    console.log(`  torvane          ${mb(oursPeak)} MiB   (bound: 7 page canvases x 2^23 px = ${mb(budget)} MiB, plus annotation canvases in use)`);
    console.log(`  pdf.js PDFViewer ${mb(peerPeak)} MiB`);
  } finally {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
    peer.server.close();
    await dev.stop();
    rmSync(dir, { recursive: true, force: true });
  }
}

await main();
