// The library sidebar and the main area against the development server: PDFs added by dropping
// them on the window and through the file picker, then renamed, pinned, filed into a collection,
// trashed and restored.
import assert from "node:assert/strict";
import { appendFileSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { writePdf } from "./pdfgen.mjs";
import { launchBrowser, startDevserver } from "./support.mjs";

let server;
let browser;
let page;
let dir;
let script;
const pageErrors = [];

async function emit(name, payload) {
  const res = await fetch(`${server.origin}/__test/emit/${encodeURIComponent(name)}`, {
    method: "POST",
    headers: { "X-Torvane-Token": server.token },
    body: JSON.stringify(payload),
  });
  assert.equal(res.status, 200);
}

const tree = () => page.locator(".nav-section--library .pdf-list");
const rowNames = () => tree().locator("li .pdf-name, li .collection-name").allInnerTexts();

before(async () => {
  dir = mkdtempSync(join(tmpdir(), "torvane-lib-e2e-"));
  script = join(dir, "dialogs.jsonl");
  writeFileSync(script, "");
  writePdf(join(dir, "alpha.pdf"), { pages: 2, title: "Alpha" });
  writePdf(join(dir, "Paper.PDF"), { pages: 3, title: "Paper" });
  writePdf(join(dir, "gamma.pdf"), { pages: 1, title: "Gamma" });
  writeFileSync(join(dir, "notes.txt"), "not a pdf");
  server = await startDevserver({ TORVANE_DIALOG_SCRIPT: script });
  browser = await launchBrowser();
  page = await browser.context.newPage();
  page.on("pageerror", (e) => pageErrors.push(e.message));
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.goto(server.url);
  await page.locator(".library-sidebar").waitFor({ timeout: 15000 });
});

after(async () => {
  await browser?.close();
  await server?.stop();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

test("an empty library invites a first PDF in the sidebar and the main area", async () => {
  await page.locator(".nav-section--library .nav-empty", { hasText: "Drop a PDF to begin" }).waitFor();
  await page.locator(".empty-state-headline", { hasText: "Drop a PDF to begin" }).waitFor();
  assert.equal(await page.locator(".recent-docs").count(), 0);
});

test("files dropped on the window add their PDFs in order and ignore the rest", async () => {
  await emit("drag-drop://enter", { paths: [join(dir, "alpha.pdf")], position: { x: 600, y: 400 } });
  await page.locator(".drop-zone.drop-zone--dragging").waitFor({ timeout: 5000 });
  await emit("drag-drop://drop", {
    paths: [join(dir, "alpha.pdf"), join(dir, "notes.txt"), join(dir, "Paper.PDF")],
    position: { x: 600, y: 400 },
  });
  await page.waitForFunction(() => document.querySelectorAll(".nav-section--library .pdf-item").length === 2, null, { timeout: 10000 });
  assert.deepEqual(await rowNames(), ["alpha.pdf", "Paper.PDF"]);
  assert.equal(await page.locator(".drop-zone--dragging").count(), 0);
  const stored = JSON.parse(await page.evaluate(() => window.__torvaneTest.invokeRaw("get_pdfs")));
  assert.deepEqual(stored.map((p) => p.filename).sort(), ["Paper.PDF", "alpha.pdf"]);
});

test("the picker's choices are added through the file dialog", async () => {
  writeFileSync(script, `${JSON.stringify({ open: [join(dir, "gamma.pdf")] })}\n`);
  await page.locator(".nav-new-entry-btn").click();
  await page.getByRole("menuitem", { name: "Import PDF…" }).click();
  await page.waitForFunction(() => document.querySelectorAll(".nav-section--library .pdf-item").length === 3, null, { timeout: 5000 });
  assert.deepEqual(await rowNames(), ["alpha.pdf", "Paper.PDF", "gamma.pdf"]);

  // A cancelled picker adds nothing.
  appendFileSync(script, `${JSON.stringify({ cancel: true })}\n`);
  await page.getByRole("button", { name: "Browse Files" }).click();
  await page.waitForTimeout(300);
  assert.equal(await page.locator(".nav-section--library .pdf-item").count(), 3);
});

test("rename, pin, a new collection and a drag into it", async () => {
  const alpha = tree().locator("li.pdf-item", { hasText: "alpha.pdf" });
  await alpha.locator(".pdf-name").dblclick();
  const input = page.locator(".pdf-rename-input");
  await input.fill("Alpha notes");
  await input.press("Enter");
  await tree().locator(".pdf-name", { hasText: "Alpha notes" }).waitFor();

  const gamma = tree().locator("li.pdf-item", { hasText: "gamma.pdf" });
  await gamma.hover();
  await gamma.locator(".pdf-pin-btn").click();
  await page.waitForFunction(() => document.querySelector(".nav-section--library .pdf-list li .pdf-name")?.textContent === "gamma.pdf");

  await page.getByTitle("New collection").click();
  const name = page.locator(".collection-new-input");
  await name.fill("Reading");
  await name.press("Enter");
  const folderRow = tree().locator("li.collection-row", { hasText: "Reading" });
  await folderRow.waitFor();
  assert.equal(await tree().locator("li.collection-row").count(), 1, "Enter creates one collection");

  // Drag "Paper.PDF" onto the collection with the mouse.
  const paper = tree().locator("li.pdf-item", { hasText: "Paper.PDF" });
  const from = await paper.locator(".pdf-name").boundingBox();
  const to = await folderRow.boundingBox();
  await page.mouse.move(from.x + 10, from.y + from.height / 2);
  await page.mouse.down();
  await page.mouse.move(from.x + 10, from.y + from.height / 2 + 3);
  await page.mouse.move(to.x + 40, to.y + to.height / 2, { steps: 6 });
  assert.equal(await page.locator(".collection-row--dragover").count(), 1);
  await page.mouse.up();
  await page.waitForFunction(() =>
    window.__torvaneTest.state().pdfs.some((p) => p.filename === "Paper.PDF" && p.folder_id !== null),
  );
  assert.equal(await tree().locator("li.pdf-item", { hasText: "Paper.PDF" }).count(), 0, "filed PDFs hide while the collection is closed");
  await folderRow.click();
  await tree().locator("li.pdf-item", { hasText: "Paper.PDF" }).waitFor();
  assert.deepEqual(await rowNames(), ["gamma.pdf", "Reading", "Paper.PDF", "Alpha notes"]);

  // The stored rows agree after a reload.
  await page.reload();
  await page.locator(".nav-section--library .pdf-list").waitFor({ timeout: 15000 });
  // The launch splash takes the pointer until it has gone.
  await page.waitForFunction(() => !document.getElementById("splash"), null, { timeout: 5000 });
  await page.waitForFunction(() => document.querySelectorAll(".nav-section--library .pdf-list > li").length === 3);
  assert.deepEqual(await rowNames(), ["gamma.pdf", "Reading", "Alpha notes"]);
});

test("the sidebar's width follows its handle within 160 to 480 px", async () => {
  const handle = await page.locator(".sidebar-resize-handle").boundingBox();
  const width = () => page.locator(".library-sidebar").evaluate((e) => e.getBoundingClientRect().width);
  await page.mouse.move(handle.x + 2, handle.y + 300);
  await page.mouse.down();
  await page.mouse.move(handle.x + 600, handle.y + 300, { steps: 4 });
  const during = await page.evaluate(() => [document.querySelector(".library-sidebar").style.cssText, document.body.className]);
  await page.mouse.up();
  assert.equal(await width(), 480, JSON.stringify(during));
  await page.mouse.move(handle.x + 2 + 240, handle.y + 300);
  await page.mouse.down();
  await page.mouse.move(handle.x - 400, handle.y + 300, { steps: 4 });
  await page.mouse.up();
  assert.equal(await width(), 160);
  await page.mouse.move(160 + 48 - 2, handle.y + 300);
  await page.mouse.down();
  await page.mouse.move(240 + 48 - 2, handle.y + 300, { steps: 2 });
  await page.mouse.up();
});

test("trash and restore through the trash view", async () => {
  const alpha = tree().locator("li.pdf-item", { hasText: "Alpha notes" });
  await alpha.hover();
  await alpha.locator(".pdf-delete-btn").click();
  await page.waitForFunction(() => ![...document.querySelectorAll(".nav-section--library .pdf-name")].some((e) => e.textContent === "Alpha notes"));

  await page.getByTitle("Trashed documents").click();
  await page.locator(".trash-view .gcv-title", { hasText: "Trash" }).waitFor();
  assert.equal(await page.locator(".trash-view .gcv-meta").innerText(), "1 document");
  const row = page.locator(".trash-item", { hasText: "Alpha notes" });
  assert.equal(await row.locator(".trash-item-time").innerText(), "just now");
  await page.screenshot({ path: join(tmpdir(), "torvane-trash-view.png") });
  await row.hover();
  await row.locator(".trash-restore-btn").click();
  await page.locator(".trash-view .dm-empty", { hasText: "Trash is empty" }).waitFor();
  await tree().locator(".pdf-name", { hasText: "Alpha notes" }).waitFor();
  await page.getByTitle("Close").click();
  await page.locator(".empty-state-wrap").waitFor();
  await page.screenshot({ path: join(tmpdir(), "torvane-library.png") });
  assert.deepEqual(pageErrors, []);
});
