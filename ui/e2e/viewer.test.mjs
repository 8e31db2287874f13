// The viewer pane against the development server: a 100-page PDF opened at its remembered page,
// only the pages around it drawn, zoom by toolbar, keys and Ctrl+wheel, and split view with focus,
// promotion and closing.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { writePdf } from "./pdfgen.mjs";
import { launchBrowser, startDevserver } from "./support.mjs";

let server;
let browser;
let page;
let dir;
const pageErrors = [];
const ids = {};

const invoke = (name, args) => page.evaluate(([n, a]) => window.__torvaneTest.invokeRaw(n, a), [name, args]);
const state = (expr) => page.evaluate(expr);

/** Pages (1-based) of the pane that hold a page canvas now. */
const canvasPages = (pane = "A") =>
  page.evaluate(
    (p) => [...document.querySelectorAll(`.pdf-viewer[data-pane="${p}"] .pdf-page-wrap`)].filter((w) => w.querySelector("canvas.page-canvas")).map((w) => Number(w.dataset.page)),
    pane,
  );

/** True when the page's canvas holds drawn (non-blank) pixels. */
const painted = (n, pane = "A") =>
  page.evaluate(
    ([num, p]) => {
      const c = document.querySelector(`.pdf-viewer[data-pane="${p}"] .pdf-page-wrap[data-page="${num}"] canvas.page-canvas`);
      if (!c || !c.width) return false;
      const ctx = c.getContext("2d");
      const d = ctx.getImageData(0, 0, c.width, c.height).data;
      let dark = 0;
      for (let i = 0; i < d.length; i += 4 * 97) if (d[i] < 128 && d[i + 3] > 0) dark++;
      return dark > 20;
    },
    [n, pane],
  );

const zoomText = () => page.locator('.pdf-viewer[data-pane="A"] .zoom-value-btn').innerText();

before(async () => {
  dir = mkdtempSync(join(tmpdir(), "torvane-viewer-e2e-"));
  writePdf(join(dir, "hundred.pdf"), { pages: 100, title: "Hundred pages" });
  writePdf(join(dir, "second.pdf"), { pages: 5, title: "Second document" });
  writePdf(join(dir, "third.pdf"), { pages: 1, title: "Third document" });
  // Pages of two shapes: heights estimated from page 1 are wrong for every other page.
  writePdf(join(dir, "mixed.pdf"), { pages: 60, title: "Mixed", sizeOf: (n) => (n % 2 ? [612, 792] : [792, 420]) });
  writePdf(join(dir, "vanishing.pdf"), { pages: 2, title: "Vanishing" });
  server = await startDevserver();
  browser = await launchBrowser();
  page = await browser.context.newPage();
  page.on("pageerror", (e) => pageErrors.push(e.message));
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.goto(server.url);
  await page.locator(".library-sidebar").waitFor({ timeout: 15000 });
  for (const name of ["hundred.pdf", "second.pdf", "mixed.pdf", "vanishing.pdf"]) {
    const rec = JSON.parse(await invoke("add_pdf", { filepath: join(dir, name) }));
    ids[name] = rec.id;
  }
  await invoke("update_last_page", { id: ids["hundred.pdf"], page: 50 });
  await invoke("update_last_page", { id: ids["mixed.pdf"], page: 40 });
  await page.reload();
  await page.locator(".nav-section--library .pdf-item").first().waitFor({ timeout: 15000 });
});

after(async () => {
  await browser?.close();
  await server?.stop();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

test("a 100-page PDF opens at its remembered page 50 with only the pages around it drawn", async () => {
  await page.locator(".nav-section--library .pdf-item", { hasText: "hundred.pdf" }).click();
  await page.locator('.pdf-viewer[data-pane="A"] .page-total', { hasText: "/ 100" }).waitFor({ timeout: 15000 });
  await page.locator('.pdf-viewer[data-pane="A"] .page-jump-btn', { hasText: /^50$/ }).waitFor({ timeout: 5000 });
  await page.waitForFunction(() => document.querySelectorAll('.pdf-viewer[data-pane="A"] .pdf-page-wrap').length === 100);
  await page.waitForFunction(
    () => {
      const w = document.querySelector('.pdf-viewer[data-pane="A"] .pdf-page-wrap[data-page="50"] .textLayer');
      return !!w && w.childElementCount > 0;
    },
    null,
    { timeout: 10000 },
  );
  assert.deepEqual(await canvasPages(), [47, 48, 49, 50, 51, 52, 53]);
  assert.ok(await painted(50), "page 50 is drawn");
  // Page 50's top sits 16 px below the top of the page column.
  const offset = await page.evaluate(() => {
    const c = document.querySelector('.pdf-viewer[data-pane="A"] .pdf-pages');
    const w = c.querySelector('.pdf-page-wrap[data-page="50"]');
    return w.getBoundingClientRect().top - c.getBoundingClientRect().top;
  });
  assert.ok(Math.abs(offset - 16) <= 1, `page 50 is ${offset} px below the top`);
  assert.equal(await state(() => window.__torvaneTest.state().currentPage), 50);
  await page.screenshot({ path: join(tmpdir(), "torvane-viewer-page50.png") });
});

test("zoom by toolbar, keys and Ctrl+wheel keeps the reading position", async () => {
  const before = await zoomText();
  const base = parseInt(before, 10);
  await page.getByTitle("Zoom in (+25%)").click();
  assert.equal(await zoomText(), `${base + 25}%`);
  await page.waitForFunction(() => {
    const c = document.querySelector('.pdf-viewer[data-pane="A"] .pdf-page-wrap[data-page="50"] canvas.page-canvas');
    return c && Math.abs(parseFloat(c.style.width) - c.width / devicePixelRatio) < 2;
  });
  assert.equal(await page.locator('.pdf-viewer[data-pane="A"] .page-jump-btn').innerText(), "50");

  await page.locator('.pdf-viewer[data-pane="A"] .pdf-pages').click({ position: { x: 40, y: 300 } });
  await page.keyboard.press("Control+-");
  assert.equal(await zoomText(), `${base}%`);

  // Ctrl+wheel: the document point under the cursor stays under it.
  const box = await page.locator('.pdf-viewer[data-pane="A"] .pdf-pages').boundingBox();
  const cx = box.x + box.width / 2;
  const cy = box.y + 200;
  const pointBefore = await page.evaluate(([x, y]) => {
    const el = document.elementFromPoint(x, y).closest(".pdf-page-wrap");
    const r = el.getBoundingClientRect();
    return { page: el.dataset.page, fx: (x - r.left) / r.width, fy: (y - r.top) / r.height };
  }, [cx, cy]);
  await page.mouse.move(cx, cy);
  await page.keyboard.down("Control");
  await page.mouse.wheel(0, -100);
  await page.keyboard.up("Control");
  await page.waitForFunction((b) => document.querySelector('.pdf-viewer[data-pane="A"] .zoom-value-btn').innerText !== b, `${base}%`);
  const pointAfter = await page.evaluate(([x, y]) => {
    const el = document.elementFromPoint(x, y).closest(".pdf-page-wrap");
    const r = el.getBoundingClientRect();
    return { page: el.dataset.page, fx: (x - r.left) / r.width, fy: (y - r.top) / r.height };
  }, [cx, cy]);
  assert.equal(pointAfter.page, pointBefore.page);
  assert.ok(Math.abs(pointAfter.fy - pointBefore.fy) < 0.01, `vertical drift ${pointAfter.fy - pointBefore.fy}`);
  assert.ok(Math.abs(pointAfter.fx - pointBefore.fx) < 0.02, `horizontal drift ${pointAfter.fx - pointBefore.fx}`);

  await page.locator('.pdf-viewer[data-pane="A"] .zoom-value-btn').click();
  const zin = page.locator('.pdf-viewer[data-pane="A"] .zoom-input');
  await zin.fill("25");
  await zin.press("Enter");
  assert.equal(await zoomText(), "50%");
});

test("the reading position is stored a moment after scrolling stops", async () => {
  await page.locator('.pdf-viewer[data-pane="A"] .page-jump-btn').click();
  const input = page.locator('.pdf-viewer[data-pane="A"] .page-jump-input');
  await input.fill("12abc");
  await input.press("Enter");
  await page.locator('.pdf-viewer[data-pane="A"] .page-jump-btn', { hasText: /^12$/ }).waitFor({ timeout: 5000 });
  await page.waitForFunction(
    async (id) => {
      const list = JSON.parse(await window.__torvaneTest.invokeRaw("get_pdfs"));
      return list.find((p) => p.id === id)?.last_page === 12;
    },
    ids["hundred.pdf"],
    { timeout: 5000, polling: 200 },
  );
  await page.waitForFunction(() => document.querySelector('.pdf-viewer[data-pane="A"] .pdf-page-wrap[data-page="12"] canvas'));
  assert.ok((await canvasPages()).every((n) => n >= 9 && n <= 15));
});

test("a second document in pane B, focus, promotion and closing", async () => {
  await page.getByTitle("Open a second PDF side by side").click();
  await page.locator(".search-modal .summary-title", { hasText: "Open in split view…" }).waitFor();
  await page.locator(".search-modal .pdf-item", { hasText: "second.pdf" }).click();
  await page.locator('.pdf-viewer[data-pane="B"] .page-total', { hasText: "/ 5" }).waitFor({ timeout: 15000 });
  assert.equal(await page.locator(".split-pane").count(), 2);
  assert.equal(await page.locator(".pdf-tab--focused").innerText().then((t) => t.includes("second.pdf")), true);
  assert.equal(await page.locator(".pdf-tab-add").count(), 0);
  // Pane A kept its document and place while pane B opened.
  assert.equal(await page.locator('.pdf-viewer[data-pane="A"] .page-jump-btn').innerText(), "12");

  await page.locator(".split-pane").first().click({ position: { x: 100, y: 300 } });
  assert.equal(await state(() => window.__torvaneTest.state().focusedPane), "A");
  await page.locator(".split-pane").nth(1).click({ position: { x: 100, y: 300 } });
  assert.equal(await state(() => window.__torvaneTest.state().focusedPane), "B");
  await page.waitForFunction(() => document.querySelector('.pdf-viewer[data-pane="B"] .pdf-page-wrap[data-page="1"] .textLayer span'));
  await page.screenshot({ path: join(tmpdir(), "torvane-split.png") });

  // Zoom keys reach both panes.
  const zooms = () => page.locator(".zoom-value-btn").allInnerTexts();
  const [za, zb] = (await zooms()).map((t) => parseInt(t, 10));
  await page.keyboard.press("Control+=");
  assert.deepEqual(await zooms(), [`${za + 25}%`, `${zb + 25}%`]);
  await page.keyboard.press("Control+-");

  await invoke("add_pdf", { filepath: join(dir, "third.pdf") });
  await page.evaluate(() => window.__torvaneTest.state().loadPdfs());
  await page.locator(".nav-section--library .pdf-item", { hasText: "third.pdf" }).waitFor();

  // Closing tab A promotes pane B's document into a single pane, focused.
  await page.locator(".pdf-tab").first().locator(".pdf-tab-close").click();
  await page.waitForFunction(() => document.querySelectorAll(".split-pane").length === 0);
  await page.locator('.pdf-viewer[data-pane="A"] .page-total', { hasText: "/ 5" }).waitFor({ timeout: 15000 });
  assert.equal(await page.locator(".pdf-tab").count(), 1);
  assert.ok((await page.locator(".pdf-tab--focused").innerText()).includes("second.pdf"));
  assert.equal(await page.locator(".pdf-tab-add").count(), 1);

  // The split picker offers the other documents only, and Escape closes it.
  await page.getByTitle("Open a second PDF side by side").click();
  assert.deepEqual((await page.locator(".search-modal .pdf-name").allInnerTexts()).sort(), ["hundred.pdf", "mixed.pdf", "third.pdf", "vanishing.pdf"]);
  await page.keyboard.press("Escape");
  assert.equal(await page.locator(".search-modal").count(), 0);

  await page.locator(".pdf-tab-close").click();
  await page.locator(".empty-state-headline", { hasText: "Drop a PDF to begin" }).waitFor();
  await page.locator(".recent-docs .recent-doc-tile").first().waitFor();
  assert.deepEqual(pageErrors, []);
});

test("pages of other sizes above the reading position do not move it once drawn", async () => {
  await page.locator(".nav-section--library .pdf-item", { hasText: "mixed.pdf" }).click();
  await page.locator('.pdf-viewer[data-pane="A"] .page-total', { hasText: "/ 60" }).waitFor({ timeout: 15000 });
  await page.locator('.pdf-viewer[data-pane="A"] .page-jump-btn', { hasText: /^40$/ }).waitFor({ timeout: 5000 });
  // Every page of the window drawn: the pages above 40 took their real heights meanwhile.
  await page.waitForFunction(
    () => [37, 38, 39, 40, 41, 42, 43].every((n) => document.querySelector(`.pdf-viewer[data-pane="A"] .pdf-page-wrap[data-page="${n}"] .textLayer span`)),
    null,
    { timeout: 15000 },
  );
  const geometry = await page.evaluate(() => {
    const c = document.querySelector('.pdf-viewer[data-pane="A"] .pdf-pages');
    const w = (n) => c.querySelector(`.pdf-page-wrap[data-page="${n}"]`).getBoundingClientRect();
    return { top: w(40).top - c.getBoundingClientRect().top, ratio39: w(39).height / w(39).width, ratio40: w(40).height / w(40).width };
  });
  assert.ok(Math.abs(geometry.top - 16) <= 1, `page 40 is ${geometry.top} px below the top`);
  assert.ok(Math.abs(geometry.ratio39 - 792 / 612) < 0.01 && Math.abs(geometry.ratio40 - 420 / 792) < 0.01, JSON.stringify(geometry));
});

test("a file gone from the disk shows the error view with the read's error text", async () => {
  rmSync(join(dir, "vanishing.pdf"));
  await page.locator(".nav-section--library .pdf-item", { hasText: "vanishing.pdf" }).click();
  await page.locator(".viewer-error-title", { hasText: "Could not load PDF" }).waitFor({ timeout: 10000 });
  assert.match(await page.locator(".viewer-error-detail").innerText(), /\S/);
  assert.deepEqual(pageErrors, []);
});
